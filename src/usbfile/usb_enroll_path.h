// How the name that a host gives becomes the path of an enrollment file.
#pragma once

#include <string>

namespace qzr::usbfile {

constexpr const char* kDefaultEnrollFileName = "QZRUser.dat";

// A name with a dot is the path. Otherwise a name that names nothing gets
// ".dat"; one that names a directory gets the default file name in it; one
// that names a file is the path. False, with no path, for a null name, one
// shorter than 3 or longer than 248 characters, or a completed path longer
// than 259.
bool ResolveEnrollPath(const char* fileName, std::string& path);

}  // namespace qzr::usbfile
