# The kelm tool's sources that the module for the web compiles in beside the library (record
# reading, notation, FEN and the SVG board), listed once for the WebAssembly build and for the
# native build of the same bridge that the differential test replays against.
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
