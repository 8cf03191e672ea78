// Internal to the import: reading a long CSV text in pieces on several
// threads.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "exchange/formats.h"

// Parses text exactly as ParseCsv does (the same rows, fields, line numbers
// and, on malformed quoting, the same message), a text longer than
// piece_bytes in up to `workers` pieces at once: each piece starts after a
// line end outside quotes, where a row ends, and its rows' line numbers are
// counted on from the lines before it. On any error the whole text is parsed
// again at once, for ParseCsv's own message. *pieces (when given): how many
// pieces gave the rows (1 when the text was parsed whole).
bool ParseCsvInPieces(const std::string& text, size_t piece_bytes, size_t workers, std::vector<CsvRecord>* out,
                      std::string* error, size_t* pieces = nullptr, char delimiter = ',');
