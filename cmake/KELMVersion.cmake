# Reads KELM_VERSION (major.minor.patch) from the checked-in version header, before project(), so
# the header that hosts compile and the package's version are one and the same.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../framework/KELMVersion.h kelm_version_lines
     REGEX "^#define KELMLOGIC_VERSION_(MAJOR|MINOR|PATCH) [0-9]+$")
foreach(part MAJOR MINOR PATCH)
    set(kelm_version_${part} "")
    foreach(line IN LISTS kelm_version_lines)
        if(line MATCHES "^#define KELMLOGIC_VERSION_${part} ([0-9]+)$")
            set(kelm_version_${part} ${CMAKE_MATCH_1})
        endif()
    endforeach()
    if(kelm_version_${part} STREQUAL "")
        message(FATAL_ERROR "framework/KELMVersion.h: no KELMLOGIC_VERSION_${part}")
    endif()
endforeach()
set(KELM_VERSION ${kelm_version_MAJOR}.${kelm_version_MINOR}.${kelm_version_PATCH})
