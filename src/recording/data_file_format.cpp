/*
 * Fills a fresh header image with zeros apart from the stored format version.
 */
#include "recording/data_file_format.h"

#include <cstring>

namespace datafile {

void InitHeader(uint8_t* header) {
    std::memset(header, 0, kHeaderSize);
    byteorder::StoreU32(header + kVersionOffset, kVersion);
}

}  // namespace datafile
