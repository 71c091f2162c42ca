// The program's optional library: the functions of the libraries that only some users' work
// needs, handed to the program as tables when it first needs one (see optional_library.h).

#include "store/libpq_functions.h"
#include "store/archive_functions.h"
#include "export/xlsx_functions.h"
#include "print/cups_functions.h"
#include "import/gsf_functions.h"

#include <cstring>

namespace {
// Aggregate initialisation fills LibpqFunctions in its members' declared order, so this list must
// follow that struct member for member; the same holds for every table below.
const LibpqFunctions LibpqTable{
    &::PQbackendPID,
    &::PQclear,
    &::PQcmdTuples,
    &::PQconnectPoll,
    &::PQconnectStartParams,
    &::PQconnectdbParams,
    &::PQconnectionNeedsPassword,
    &::PQconnectionUsedPassword,
    &::PQconsumeInput,
    &::PQenterPipelineMode,
    &::PQerrorMessage,
    &::PQexec,
    &::PQexitPipelineMode,
    &::PQfinish,
    &::PQflush,
    &::PQfname,
    &::PQftype,
    &::PQgetResult,
    &::PQgetisnull,
    &::PQgetlength,
    &::PQgetvalue,
    &::PQisBusy,
    &::PQnfields,
    &::PQntuples,
    &::PQpingParams,
    &::PQpipelineSync,
    &::PQputCopyData,
    &::PQputCopyEnd,
    &::PQresultErrorField,
    &::PQresultStatus,
    &::PQsendPrepare,
    &::PQsendQueryParams,
    &::PQsendQueryPrepared,
    &::PQsetErrorVerbosity,
    &::PQsetSingleRowMode,
    &::PQsetnonblocking,
    &::PQsocket,
    &::PQsslInUse,
    &::PQstatus,
    &::PQtransactionStatus,
};
// The libzip functions for archives, with OpenSSL's digest functions for SHA-256 in the same
// table.
const ArchiveFunctions ArchiveTable{
    &::zip_close,
    &::zip_discard,
    &::zip_error_code_system,
    &::zip_error_code_zip,
    &::zip_error_fini,
    &::zip_error_init,
    &::zip_error_init_with_code,
    &::zip_error_set,
    &::zip_error_strerror,
    &::zip_error_system_type,
    &::zip_error_to_data,
    &::zip_fclose,
    &::zip_file_add,
    &::zip_fopen_index,
    &::zip_fread,
    &::zip_get_error,
    &::zip_get_name,
    &::zip_get_num_entries,
    &::zip_name_locate,
    &::zip_open,
    &::zip_set_file_compression,
    &::zip_source_buffer,
    &::zip_source_free,
    &::zip_source_function,
    &::zip_source_make_command_bitmap,
    &::zip_stat_index,
    &::zip_stat_init,
    &::EVP_DigestFinal_ex,
    &::EVP_DigestInit_ex,
    &::EVP_DigestUpdate,
    &::EVP_MD_CTX_free,
    &::EVP_MD_CTX_new,
    &::EVP_sha256,
};
// The libxlsxwriter functions used to write workbooks, their cell formats and page setup.
const XlsxFunctions XlsxwriterTable{
    &::format_set_align,
    &::format_set_bold,
    &::format_set_bottom,
    &::format_set_font_name,
    &::format_set_font_size,
    &::format_set_indent,
    &::format_set_italic,
    &::format_set_left,
    &::format_set_num_format,
    &::format_set_right,
    &::format_set_top,
    &::format_set_underline,
    &::lxw_strerror,
    &::workbook_add_format,
    &::workbook_add_worksheet,
    &::workbook_close,
    &::workbook_new_opt,
    &::workbook_set_properties,
    &::worksheet_activate,
    &::worksheet_fit_to_pages,
    &::worksheet_gridlines,
    &::worksheet_merge_range,
    &::worksheet_print_area,
    &::worksheet_set_column,
    &::worksheet_set_margins,
    &::worksheet_set_paper,
    &::worksheet_set_portrait,
    &::worksheet_set_row,
    &::worksheet_write_blank,
    &::worksheet_write_formula_num,
    &::worksheet_write_number,
    &::worksheet_write_string,
};
// The CUPS functions for printer destinations and IPP requests.
const CupsFunctions LibcupsTable{
    &::cupsDoRequest,
    &::cupsEncryption,
    &::cupsFreeDests,
    &::cupsGetNamedDest,
    &::cupsGetOption,
    &::cupsLastError,
    &::cupsLastErrorString,
    &::cupsServer,
    &::httpClose,
    &::httpConnect2,
    &::ippAddString,
    &::ippAddStrings,
    &::ippDelete,
    &::ippFindAttribute,
    &::ippGetString,
    &::ippNewRequest,
    &::ippPort,
};
// The libgsf functions that read OLE compound files, with the GLib calls they need.
const GsfFunctions LibgsfTable{
    &::g_ascii_strcasecmp,
    &::g_clear_error,
    &::g_log_set_handler,
    &::g_object_unref,
    &::g_type_check_instance_is_a,
    &::gsf_infile_child_by_index,
    &::gsf_infile_child_by_name,
    &::gsf_infile_get_type,
    &::gsf_infile_msole_new,
    &::gsf_infile_name_by_index,
    &::gsf_infile_num_children,
    &::gsf_init,
    &::gsf_input_memory_new,
    &::gsf_input_read,
    &::gsf_input_seek,
    &::gsf_input_size,
    &::gsf_input_stdio_new,
};
}

// C linkage and default visibility keep the name unmangled and exported, so the program can look
// it up in the loaded library. The answer is a pointer to a table that lives as long as the
// library, or nullptr when the name is unknown. Each name must match exactly; a caller asking for
// "libpq" with the size of its own LibpqFunctions gets the table only when both builds agree on
// that size.
extern "C" __attribute__((visibility("default"))) const void *corvassa_optional_table(const char *name, std::size_t size)
{
    // The size guards against a library of another build whose tables have other functions.
    if (std::strcmp(name, "libpq") == 0) return size == sizeof(LibpqFunctions) ? &LibpqTable : nullptr;
    if (std::strcmp(name, "archive") == 0) return size == sizeof(ArchiveFunctions) ? &ArchiveTable : nullptr;
    if (std::strcmp(name, "xlsxwriter") == 0) return size == sizeof(XlsxFunctions) ? &XlsxwriterTable : nullptr;
    if (std::strcmp(name, "libcups") == 0) return size == sizeof(CupsFunctions) ? &LibcupsTable : nullptr;
    if (std::strcmp(name, "libgsf") == 0) return size == sizeof(GsfFunctions) ? &LibgsfTable : nullptr;
    // Any other name gets nullptr, as does a known one asked with the wrong size.
    return nullptr;
}
