// The XLSX package: the sheet of the text grid with the workbook, relationship, content
// type and style parts SpreadsheetML needs (ECMA-376: SpreadsheetML and the Open Packaging Conventions),
// each part a deflated zip entry.

#include "velReport/Export/TextGrid.h"

#include "velReport/Objects/Types.h"

#include <zip.h>

#include <memory>

namespace velReport {

namespace {

// Each part of the package written below starts with this declaration; VrSheetXml brings its own.
constexpr const char* kXlsxDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// Name points to a string literal, Text owns its bytes. libzip gets a pointer into Text, not a
// copy.
struct TXlsxPart {
    const char* Name;
    std::string Text;
};

// The parts refer to each other by name and id, so a change in one has to be carried into the
// others: the overrides in the content types repeat the part names with a leading slash, and the
// r:id of the sheet in the workbook is resolved through the workbook's relationships.
std::vector<TXlsxPart> XlsxParts(const TvrRenderedReport& AReport)
{
    const std::string decl = kXlsxDeclaration;
    std::vector<TXlsxPart> parts;
    parts.push_back({"[Content_Types].xml",
        decl
            + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
              "<Override PartName=\"/xl/styles.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
              "</Types>"});
    // The entry point of the package: a reader finds the workbook through this relationship.
    parts.push_back({"_rels/.rels",
        decl
            + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
              "Target=\"xl/workbook.xml\"/></Relationships>"});
    // The whole report goes onto one sheet. Without any text the sheet is still written, with an
    // empty sheetData.
    parts.push_back({"xl/worksheets/sheet1.xml", VrSheetXml(VrTextGrid(AReport, -1, -1))});
    parts.push_back({"xl/workbook.xml",
        decl
            + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<sheets><sheet name=\"Bericht\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
    // Targets are relative to the folder xl, where the workbook lies. rId1 has to match the
    // sheet's r:id there.
    parts.push_back({"xl/_rels/workbook.xml.rels",
        decl
            + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
              "Target=\"styles.xml\"/></Relationships>"});
    // The second entry of cellXfs uses the bold font and is what s="1" in the sheet selects, so
    // the order of fonts and formats matters. Spreadsheet programs reserve the first two fills for
    // none and gray125, which is why both are listed although no cell is filled. The count
    // attributes have to follow the entries.
    parts.push_back({"xl/styles.xml",
        decl
            + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
              "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
              "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
              "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
              "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
              "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
              "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
              "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs>"
              "<cellStyles count=\"1\"><cellStyle name=\"Standard\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
              "</styleSheet>"});
    return parts;
}

// The message is built before zip_error_fini, because the text from zip_error_strerror belongs to
// the error object. Resources other than the error have to be released by the caller or by
// destructors.
[[noreturn]] void XlsxFail(const char* AWhat, zip_error_t* AError)
{
    const std::string message = std::string("XLSX: ") + AWhat + ": " + zip_error_strerror(AError);
    zip_error_fini(AError);
    throw EvrError(message);
}

} // namespace

// Writes the archive into a growing memory buffer, closes it and reads the buffer back. Every
// failure ends in XlsxFail and thus in an EvrError.
std::string VrXlsxBytes(const TvrRenderedReport& AReport)
{
    // The part texts must live until the archive is closed.
    const std::vector<TXlsxPart> parts = XlsxParts(AReport);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        XlsxFail("Puffer", &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // The archive takes over the buffer only when opening succeeds, so on failure it is freed
    // here.
    if (!archive) {
        zip_source_free(buffer);
        XlsxFail("Archiv", &error);
    }
    // The buffer outlives the archive: its bytes are read after closing.
    zip_source_keep(buffer);
    // Gives back the extra reference on every way out, exceptions included.
    struct TBufferFree {
        zip_source_t* Source;
        ~TBufferFree() { zip_source_free(Source); }
    } bufferFree {buffer};
    for (const TXlsxPart& part : parts) {
        // The final 0 tells libzip not to free the data, which belongs to parts. It is read and
        // compressed only in zip_close.
        zip_source_t* source = zip_source_buffer(archive, part.Text.data(), part.Text.size(), 0);
        const zip_int64_t index = source ? zip_file_add(archive, part.Name, source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) < 0) {
            // After a successful zip_file_add the source belongs to the archive and must not be
            // freed here; that is the case when only setting the compression failed.
            if (source && index < 0)
                zip_source_free(source);
            // The error is copied first, since zip_discard destroys the archive together with its
            // own error.
            zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), zip_error_code_system(zip_get_error(archive)));
            zip_discard(archive);
            XlsxFail(part.Name, &error);
        }
    }
    // A failed close leaves the archive open, so it is discarded; a successful one has already
    // released it.
    if (zip_close(archive) < 0) {
        zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), zip_error_code_system(zip_get_error(archive)));
        zip_discard(archive);
        XlsxFail("Schließen", &error);
    }
    std::string bytes;
    if (zip_source_open(buffer) < 0)
        XlsxFail("Lesen", zip_source_error(buffer));
    // The size is found by seeking to the end, then the source is rewound for reading.
    if (zip_source_seek(buffer, 0, SEEK_END) == 0) {
        const zip_int64_t size = zip_source_tell(buffer);
        if (size > 0 && zip_source_seek(buffer, 0, SEEK_SET) == 0) {
            bytes.resize(static_cast<size_t>(size));
            const zip_int64_t got = zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
            // Cuts the string to the bytes really read; an error, reported as -1, leaves it empty.
            bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        }
    }
    zip_source_close(buffer);
    // A zip with six entries is never empty, so no bytes means that seeking or reading failed.
    if (bytes.empty())
        XlsxFail("Lesen", zip_source_error(buffer));
    zip_error_fini(&error);
    return bytes;
}

} // namespace velReport
