#include "platform/file_opener.h"

#include "platform/posix_file_opener.h"

namespace plat {

CFileOpener& CFileOpener::System() {
    // Never destroyed: writers may still hold it while static objects go away at exit.
    static CPosixFileOpener* const opener = new CPosixFileOpener();
    return *opener;
}

}  // namespace plat
