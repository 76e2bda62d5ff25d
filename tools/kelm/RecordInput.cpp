// Record files read from disk or standard input: the one part of record reading that touches files.
#include "Cli.h"
#include "Record.h"

namespace kelm {

RecordFile ReadRecords(const std::string& path, const std::string& name, Encoding encoding) {
    return ParseRecordBytes(ReadInput(path), encoding, name);
}

}  // namespace kelm
