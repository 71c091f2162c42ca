#pragma once

#include "shell/optional_library.h"

#include <zip.h>

// The functions of libzip that filling a customer's workbook calls: reading the package from
// memory, and replacing the few entries it changes in a copy, so that every other entry is
// copied as it was stored. Reached through the program's optional library.
struct FormFillFunctions {
    decltype(&::zip_close) zip_close;
    decltype(&::zip_delete) zip_delete;
    decltype(&::zip_discard) zip_discard;
    decltype(&::zip_error_fini) zip_error_fini;
    decltype(&::zip_error_init) zip_error_init;
    decltype(&::zip_error_strerror) zip_error_strerror;
    decltype(&::zip_fclose) zip_fclose;
    decltype(&::zip_file_add) zip_file_add;
    decltype(&::zip_file_replace) zip_file_replace;
    decltype(&::zip_fopen_index) zip_fopen_index;
    decltype(&::zip_fread) zip_fread;
    decltype(&::zip_get_error) zip_get_error;
    decltype(&::zip_get_name) zip_get_name;
    decltype(&::zip_get_num_entries) zip_get_num_entries;
    decltype(&::zip_name_locate) zip_name_locate;
    decltype(&::zip_open) zip_open;
    decltype(&::zip_open_from_source) zip_open_from_source;
    decltype(&::zip_source_buffer) zip_source_buffer;
    decltype(&::zip_source_buffer_create) zip_source_buffer_create;
    decltype(&::zip_source_free) zip_source_free;
    decltype(&::zip_stat_index) zip_stat_index;
    decltype(&::zip_stat_init) zip_stat_init;
};

inline const FormFillFunctions &FormFillLibraries() { return OptionalTable<FormFillFunctions>("formfill"); }
