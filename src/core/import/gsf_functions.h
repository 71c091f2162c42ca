#pragma once

#include "shell/optional_library.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

// The functions of libgsf (and the GLib object system under it) that the workbook reader calls to
// take a compound file apart. Reached through the program's optional library: libgsf pulls in
// GIO, libxml2 and the object system, which nothing else of a start needs.
struct GsfFunctions {
    decltype(&::g_ascii_strcasecmp) g_ascii_strcasecmp;
    decltype(&::g_clear_error) g_clear_error;
    decltype(&::g_log_set_handler) g_log_set_handler;
    decltype(&::g_object_unref) g_object_unref;
    decltype(&::g_type_check_instance_is_a) g_type_check_instance_is_a;
    decltype(&::gsf_infile_child_by_index) gsf_infile_child_by_index;
    decltype(&::gsf_infile_child_by_name) gsf_infile_child_by_name;
    decltype(&::gsf_infile_get_type) gsf_infile_get_type;
    decltype(&::gsf_infile_msole_new) gsf_infile_msole_new;
    decltype(&::gsf_infile_name_by_index) gsf_infile_name_by_index;
    decltype(&::gsf_infile_num_children) gsf_infile_num_children;
    decltype(&::gsf_init) gsf_init;
    decltype(&::gsf_input_memory_new) gsf_input_memory_new;
    decltype(&::gsf_input_read) gsf_input_read;
    decltype(&::gsf_input_seek) gsf_input_seek;
    decltype(&::gsf_input_size) gsf_input_size;
    decltype(&::gsf_input_stdio_new) gsf_input_stdio_new;
};

inline const GsfFunctions &Libgsf() { return OptionalTable<GsfFunctions>("libgsf"); }
