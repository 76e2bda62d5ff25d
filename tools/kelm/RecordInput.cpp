// Record files read from disk or standard input: the one part of record reading that touches files.
#include "Cli.h"
#include "Record.h"

namespace kelm {

RecordFile ReadRecords(const std::string& path, const std::string& name, Encoding encoding) {
    const bool utf16 = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
    return ParseRecordBytes(utf16 ? ReadUtf16Input(path) : ReadInput(path), encoding, name);
}

}  // namespace kelm
