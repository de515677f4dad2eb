/*
 * Builds readExact on top of the virtual read(): it makes one read call, and a count short of
 * `length` becomes a Corruption status at offset + got.
 */
#include "store/io/File.h"

namespace store {

Status File::readExact(std::uint64_t offset, void *buffer, std::size_t length)
{
    std::size_t got = 0;
    STORE_RETURN_IF_ERROR(read(offset, buffer, length, &got));
    if (got < length) {
        return Status::corruption(path(),
                                  offset + got,
                                  "file ends after " + std::to_string(got) + " of "
                                      + std::to_string(length) + " bytes expected");
    }
    return Status::ok();
}

} // namespace store
