#pragma once

#include <sys/types.h>
#include <unistd.h>

// A group other than the user's own for a file to be shared by: any group when the tests run as
// root, otherwise a second group the user belongs to; 0 when there is none.
inline gid_t SecondGroup()
{
    if (::geteuid() == 0) return 4321;
    gid_t groups[64];
    const int n = ::getgroups(64, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid()) return groups[i];
    return 0;
}
