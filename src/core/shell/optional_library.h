#pragma once

#include <cstddef>

// What only some users' work needs (the office server, backups, Excel workbooks, the print
// scheduler) uses libraries that a start does not: the program reaches them through a library of
// its own, libcorvassa_optional.so, loaded the first time one of them is used, so that a start
// maps none of them (nor what they pull in: Kerberos, LDAP, GnuTLS, OpenSSL, Avahi).
//
// The library gives tables of the functions the program calls, one per library, each a struct
// of function pointers declared with the library's own types (see the *_functions.h headers).

// The table `name` of `size` bytes; throws OperationError naming the file and what went wrong
// when the library cannot be loaded or is not the one this program was built with.
const void *OptionalFunctions(const char *name, std::size_t size);

template <class Table>
const Table &OptionalTable(const char *name)
{
    return *static_cast<const Table *>(OptionalFunctions(name, sizeof(Table)));
}

// The name the library exports its tables under.
inline constexpr char OptionalTableSymbol[] = "corvassa_optional_table";
