// The null-terminated list of pointers that posix_spawn and exec take.
#pragma once

#include <string>
#include <vector>

// Points into strings, which must outlive the list and stay unchanged.
inline std::vector<char*> ExecList(std::vector<std::string>& strings) {
    std::vector<char*> list;
    list.reserve(strings.size() + 1);
    for (std::string& strEntry : strings) {
        list.push_back(&strEntry[0]);
    }
    list.push_back(nullptr);
    return list;
}
