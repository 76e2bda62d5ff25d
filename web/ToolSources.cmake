# The kelm tool's sources that the module for the web compiles in beside the library (record
# reading, notation, FEN and the SVG board), listed for the WebAssembly build; the native build of the
# same bridge, which the differential test replays against, takes them from the kelm tool's library.
set(KELM_WEB_TOOL_SOURCES
    tools/kelm/Fen.cpp
    tools/kelm/Cli.cpp
    tools/kelm/Encoding.cpp
    tools/kelm/Iconv.cpp
    tools/kelm/Record.cpp
    tools/kelm/MoveList.cpp
    tools/kelm/Notation.cpp
    tools/kelm/Replay.cpp
    tools/kelm/BoardText.cpp
    tools/kelm/Glyphs.cpp)
set(KELM_WEB_TOOL_INCLUDES tools tools/kelm)
