/*
 * Lists the libxlsxwriter functions that the Excel output calls as a table of function pointers,
 * used through Xlsxwriter() instead of direct calls to the library.
 */
#pragma once

#include "shell/optional_library.h"

#include <xlsxwriter.h>

// The functions of libxlsxwriter the Excel output calls. Reached through the program's optional
// library.
struct XlsxFunctions {
    // Each member's type is decltype of the library's own declaration, so it follows xlsxwriter.h
    // exactly, and a call through it is type-checked as a direct call would be.
    decltype(&::format_set_align) format_set_align;
    decltype(&::format_set_bold) format_set_bold;
    decltype(&::format_set_bottom) format_set_bottom;
    decltype(&::format_set_font_name) format_set_font_name;
    decltype(&::format_set_font_size) format_set_font_size;
    decltype(&::format_set_indent) format_set_indent;
    decltype(&::format_set_italic) format_set_italic;
    decltype(&::format_set_left) format_set_left;
    decltype(&::format_set_num_format) format_set_num_format;
    decltype(&::format_set_right) format_set_right;
    decltype(&::format_set_top) format_set_top;
    decltype(&::format_set_underline) format_set_underline;
    // Gives the library's message for an error code; check uses it as the technical detail of a
    // PrintError.
    decltype(&::lxw_strerror) lxw_strerror;
    decltype(&::workbook_add_format) workbook_add_format;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet;
    decltype(&::workbook_close) workbook_close;
    decltype(&::workbook_new_opt) workbook_new_opt;
    decltype(&::workbook_set_properties) workbook_set_properties;
    decltype(&::worksheet_activate) worksheet_activate;
    decltype(&::worksheet_fit_to_pages) worksheet_fit_to_pages;
    decltype(&::worksheet_gridlines) worksheet_gridlines;
    decltype(&::worksheet_merge_range) worksheet_merge_range;
    decltype(&::worksheet_print_area) worksheet_print_area;
    decltype(&::worksheet_set_column) worksheet_set_column;
    decltype(&::worksheet_set_margins) worksheet_set_margins;
    decltype(&::worksheet_set_paper) worksheet_set_paper;
    decltype(&::worksheet_set_portrait) worksheet_set_portrait;
    decltype(&::worksheet_set_row) worksheet_set_row;
    decltype(&::worksheet_write_blank) worksheet_write_blank;
    decltype(&::worksheet_write_formula_num) worksheet_write_formula_num;
    decltype(&::worksheet_write_number) worksheet_write_number;
    decltype(&::worksheet_write_string) worksheet_write_string;
};

// Every Excel call goes through this table, as in Xlsxwriter().workbook_close(book); the table is
// the one OptionalTable returns for the name "xlsxwriter".
inline const XlsxFunctions &Xlsxwriter() { return OptionalTable<XlsxFunctions>("xlsxwriter"); }
