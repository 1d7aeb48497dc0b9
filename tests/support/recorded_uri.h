#pragma once
// What the desktop's stand-ins record (the default program, the file manager) as a local path:
// a "file:" URI becomes its path; a plain path or a web address stays as it is.

#include <string>

#include <gio/gio.h>

namespace murla::test {

inline std::string local_path(const std::string& recorded) {
    if (!recorded.starts_with("file:")) return recorded;
    GFile* file = g_file_new_for_uri(recorded.c_str());
    gchar* path = g_file_get_path(file);
    g_object_unref(file);
    std::string out = path ? path : recorded;
    g_free(path);
    return out;
}

}  // namespace murla::test
