#pragma once

#include "shell/optional_library.h"

#include <openssl/evp.h>
#include <zip.h>

// The functions of libzip and libcrypto the backups call: archives, and SHA-256 checksums.
// Reached through the program's optional library.
struct ArchiveFunctions {
    decltype(&::zip_close) zip_close;
    decltype(&::zip_discard) zip_discard;
    decltype(&::zip_error_code_system) zip_error_code_system;
    decltype(&::zip_error_code_zip) zip_error_code_zip;
    decltype(&::zip_error_fini) zip_error_fini;
    decltype(&::zip_error_init) zip_error_init;
    decltype(&::zip_error_init_with_code) zip_error_init_with_code;
    decltype(&::zip_error_set) zip_error_set;
    decltype(&::zip_error_strerror) zip_error_strerror;
    decltype(&::zip_error_system_type) zip_error_system_type;
    decltype(&::zip_error_to_data) zip_error_to_data;
    decltype(&::zip_fclose) zip_fclose;
    decltype(&::zip_file_add) zip_file_add;
    decltype(&::zip_fopen_index) zip_fopen_index;
    decltype(&::zip_fread) zip_fread;
    decltype(&::zip_get_error) zip_get_error;
    decltype(&::zip_get_name) zip_get_name;
    decltype(&::zip_get_num_entries) zip_get_num_entries;
    decltype(&::zip_name_locate) zip_name_locate;
    decltype(&::zip_open) zip_open;
    decltype(&::zip_set_file_compression) zip_set_file_compression;
    decltype(&::zip_source_buffer) zip_source_buffer;
    decltype(&::zip_source_free) zip_source_free;
    decltype(&::zip_source_function) zip_source_function;
    decltype(&::zip_source_make_command_bitmap) zip_source_make_command_bitmap;
    decltype(&::zip_stat_index) zip_stat_index;
    decltype(&::zip_stat_init) zip_stat_init;
    decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
    decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
    decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
    decltype(&::EVP_sha256) EVP_sha256;
};

inline const ArchiveFunctions &ArchiveLibraries() { return OptionalTable<ArchiveFunctions>("archive"); }
