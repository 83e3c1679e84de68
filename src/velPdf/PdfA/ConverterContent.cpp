// Content rewriting: every content stream the converter reaches is re-emitted operation by
// operation with the limits of the part, unknown operators dropped, q nesting bounded, and
// the character codes of each font recorded; a second pass cuts the codes whose glyphs the
// embedded programs lack out of the text, keeping the following text where it was.

#include <algorithm>
#include <array>
#include <cmath>

#include "velPdf/Content.h"
#include "velPdf/Document.h"
#include "velPdf/Filters.h"
#include "velPdf/Font.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"
#include "velPdf/Programs/FontProgram.h"
#include "velPdf/TrueType.h"

namespace velPdf {

namespace {

// The operators RewriteContent lets through. One that is not listed is dropped together with its
// operands, so an operator added here must also be safe to write back unchanged, unless
// RewriteContent gets a branch for it.
constexpr std::array<std::string_view, 73> RewriteOperators = {
    "b",  "B",  "b*", "B*", "BDC", "BI", "BMC", "BT", "BX", "c",  "cm", "CS", "cs", "d",   "d0",  "d1", "Do", "DP", "EI",
    "EMC", "ET", "EX", "f",  "F",   "f*", "G",   "g",  "gs", "h",  "i",  "ID", "j",  "J",   "K",   "k",  "l",  "m",  "M",
    "MP", "n",  "q",  "Q",  "re",  "RG", "rg",  "ri", "s",  "S",  "SC", "sc", "SCN", "scn", "sh", "T*", "Tc", "Td", "TD",
    "Tf", "Tj", "TJ", "TL", "Tm",  "Tr", "Ts",  "Tw", "Tz", "v",  "w",  "W",  "W*",  "y",   "'",  "\""};
// An intent not in this list becomes RelativeColorimetric, both as the operand of ri and as the
// Intent of an inline image.
constexpr std::string_view RewriteIntents = ",RelativeColorimetric,AbsoluteColorimetric,Perceptual,Saturation,";
// The most q levels kept open at once for parts other than 4. With 30 nested q, the first 28 are
// written and the 29th and 30th dropped; the first two Q that follow are then dropped as well, and
// the third closes level 28.
constexpr int RewriteQDepth = 28;

// A string cut to the limit, or an array whose items are clamped and cut (nested arrays
// too, 32 levels deep); true when anything changed.
bool RewriteClampItem(TpdfObject* AItem, int32_t APart, size_t AStringLimit, int ADepth)
{
    if (auto* s = PdfAs<TpdfString>(AItem)) {
        if (s->Bytes().size() <= AStringLimit)
            return false;
        // The shortened copy is complete before SetBytes runs, so the string is never read while
        // it is being replaced.
        s->SetBytes(TBytes(s->Bytes().begin(), s->Bytes().begin() + static_cast<std::ptrdiff_t>(AStringLimit)));
        return true;
    }
    auto* a = PdfAs<TpdfArray>(AItem);
    // Ends the recursion for self-nested or very deep arrays. Anything that is neither a string
    // nor an array ends here too, unchanged.
    if (!a || ADepth > 32)
        return false;
    bool changed = false;
    for (int i = 0; i < a->Count(); ++i) {
        TpdfObject* item = a->Items(i);
        if (auto* n = PdfAs<TpdfNumber>(item)) {
            // A null result means the number is within the limits and the item stays as it is.
            if (TpdfObjectPtr clamped = PdfAClampNumber(n, APart)) {
                a->Put(i, std::move(clamped));
                changed = true;
            }
        } else if (RewriteClampItem(item, APart, AStringLimit, ADepth + 1)) {
            changed = true;
        }
    }
    return changed;
}

}

// The set rejects null and repeated fonts cheaply, while the list keeps the order in which the
// fonts were first met.
void TConverter::AddFont(TpdfDict* AFont)
{
    if (AFont && FFontSet.insert(AFont).second)
        FFontList.push_back(AFont);
}

// Collects the codes shown with a font, which FindMissingGlyphs later checks against the embedded
// program. Operands that are not strings, such as the numbers inside a TJ array, are ignored, so
// callers may pass any item.
void TConverter::RecordCodes(TpdfDict* AFont, TpdfObject* AOperand)
{
    auto* text = PdfAs<TpdfString>(AOperand);
    if (!AFont || !text)
        return;
    TpdfFont* font = FFontCache->Get(AFont);
    if (!font)
        return;
    // FUsedIndex gives the position of the font in FUsed. The current size is the position of the
    // entry appended next, so the two must grow together; FUsed itself keeps the order of first
    // use.
    auto [it, added] = FUsedIndex.try_emplace(AFont, FUsed.size());
    if (added)
        FUsed.emplace_back(AFont, std::set<uint32_t>{});
    for (const TpdfCharCode& code : font->ReadCodes(text->Bytes()))
        FUsed[it->second].second.insert(code.Code);
}

// Notes a content stream together with the resources its names are looked up in, so that
// RemoveNotdefReferences can rewrite it later. Where APage is set the content is read and stored
// through the page, otherwise through AStream.
void TConverter::AddOwner(TpdfPage* APage, TpdfStream* AStream, TpdfDict* AResources)
{
    FOwners.push_back({APage, AStream, AResources});
}

// Clamps the numbers (parts 1 to 3) and, when AStringsToo, cuts the strings of an operand,
// arrays included (in place: only what is over a limit is replaced); true when anything
// changed.
bool TConverter::ClampOperand(TpdfObjectPtr& AOperand, bool AStringsToo, size_t AStringLimit, int ADepth)
{
    // Part 4 sets no such limits here, so its operands are left alone.
    if (!AOperand || FPart == 4)
        return false;
    if (auto* n = PdfAs<TpdfNumber>(AOperand.get())) {
        if (TpdfObjectPtr clamped = PdfAClampNumber(n, FPart)) {
            AOperand = std::move(clamped);
            return true;
        }
        return false;
    }
    // Without AStringsToo arrays are not entered either, so only an operand that is itself a
    // number can change.
    return AStringsToo && RewriteClampItem(AOperand.get(), FPart, AStringLimit, ADepth);
}

// Works in two modes chosen by FRemoveMode. The first pass records the shown codes, graphics
// states and colour use; the second cuts the codes listed in FMissing out of the shown strings.
// Both write the whole stream to a second buffer, but that buffer is returned only if something
// changed; otherwise the caller gets the input bytes back exactly.
TBytes TConverter::RewriteContent(const TBytes& AData, TpdfDict* AResources, bool& AChanged)
{
    AChanged = false;
    if (AData.empty())
        return AData;
    const size_t stringLimit = FPart == 1 ? 65535 : FPart == 4 ? SIZE_MAX : 32767;
    TpdfContentParser parser(AData);
    TBytes out;
    TpdfOutput writer(out);
    // open counts the q written and not yet closed, dropped those left out and not yet closed.
    // savedText holds exactly one entry for each open level.
    int open = 0, dropped = 0;
    // The text state that the removal of a glyph needs: the font, its size and the
    // character and word spacing, which each shown glyph adds to the advance.
    struct TTextState {
        TpdfDict* Font = nullptr;
        double Size = 0, CharSpace = 0, WordSpace = 0;
    } text;
    // A reference into text, so restoring text at a Q brings back the font as well.
    TpdfDict*& font = text.Font;
    // The text state at each kept q; Q restores it. A dropped q and its Q save and restore
    // nothing.
    std::vector<TTextState> savedText;
    // The spacing of a removed glyph in thousandths of text space, kept by the TJ shift.
    const auto spacing = [&](double ASpace) { return text.Size != 0 ? ASpace * 1000 / text.Size : 0.0; };
    // Written anew, a hexadecimal string has an even number of digits and no other character.
    bool changed = PdfAContentHasBadHex(AData);
    std::string op;
    const auto writeOperands = [&](const std::vector<TpdfObjectPtr>& AOperands) {
        for (const TpdfObjectPtr& operand : AOperands) {
            // A missing operand is written as null so that the ones after it keep their positions.
            if (operand)
                operand->WriteTo(writer);
            else
                writer.WriteRaw("null");
            writer.WriteRaw(" ");
        }
    };
    while (parser.Next(op)) {
        std::vector<TpdfObjectPtr>& operands = parser.Operands();
        for (TpdfObjectPtr& operand : operands) {
            if (!operand)
                continue;
            // Runs before the operators are examined, so the branches below see the clamped
            // values. Strings are not cut for BI, whose operand is the inline image.
            if (ClampOperand(operand, op != "BI", stringLimit, 0)) {
                changed = true;
            } else if (auto* name = PdfAs<TpdfName>(operand.get()); name && FPart != 4 && name->Value().size() > 127) {
                // The lookups for Tf, gs and BDC below use the shortened name, so they find an
                // entry only if its key in the resources has been shortened the same way.
                operand = std::make_unique<TpdfName>(PdfAShortName(name->Value()));
                changed = true;
            }
        }
        if (op.empty())
            continue;
        if (std::find(RewriteOperators.begin(), RewriteOperators.end(), op) == RewriteOperators.end()) {
            changed = true;
            AddNote("Unbekannte Operatoren in Inhaltsströmen entfernt.");
            continue;
        }
        if (op == "q") {
            if (open < RewriteQDepth || FPart == 4) {
                ++open;
                savedText.push_back(text);
            } else {
                ++dropped;
                changed = true;
                AddNote("Zu tief verschachtelte q/Q-Paare zusammengefasst.");
                continue;
            }
        } else if (op == "Q") {
            // Nesting closes from the inside out, and the dropped q are the innermost ones, so
            // their Q come first and are dropped before any kept level is closed.
            if (dropped > 0) {
                --dropped;
                continue;
            }
            if (open > 0) {
                --open;
                text = savedText.back();
                savedText.pop_back();
            }
        } else if (op == "gs") {
            // The names are grouped by resource dictionary because the same name can stand for
            // different states in different dictionaries.
            if (auto* name = operands.empty() ? nullptr : PdfAs<TpdfName>(operands[0].get()))
                FStatesUsed[AResources].insert(name->Value());
        } else if (op == "ri") {
            if (auto* name = operands.empty() ? nullptr : PdfAs<TpdfName>(operands[0].get()); name && !PdfAListHas(RewriteIntents, name->Value())) {
                operands[0] = std::make_unique<TpdfName>("RelativeColorimetric");
                changed = true;
            }
        } else if (op == "BI") {
            // An inline image is written out here in full and skips the common output at the end
            // of the loop, because its dictionary and data must stand between BI, ID and EI.
            auto* image = operands.empty() ? nullptr : PdfAs<TpdfStream>(operands[0].get());
            if (!image)
                continue;
            bool imageChanged = false;
            TBytes data = image->Data();
            // The dictionary is passed itself, the data as a copy, so the data has to be put back
            // when it was changed.
            FixInlineImage(image->Dict(), data, imageChanged);
            if (image->Dict()->Has("Intent") && !PdfAListHas(RewriteIntents, FDoc->ResolveName(image->Dict()->Get("Intent")))) {
                image->Dict()->PutName("Intent", "RelativeColorimetric");
                changed = true;
            }
            if (imageChanged) {
                image->SetData(std::move(data));
                changed = true;
            }
            writer.WriteRaw("BI");
            TpdfDict* d = image->Dict();
            for (int i = 0; i < d->Count(); ++i) {
                writer.WriteRaw(" /");
                writer.WriteRaw(PdfEncodeName(d->Keys(i)));
                writer.WriteRaw(" ");
                d->Values(i)->WriteTo(writer);
            }
            // Exactly one white-space character separates ID from the data; a second one would be
            // read as the first byte of the image. The line break before EI keeps the operator
            // apart from the last byte.
            writer.WriteRaw(" ID ");
            writer.WriteBytes(image->Data());
            writer.WriteRaw("\nEI\n");
            continue;
        } else if (op == "Tf") {
            // Cleared first, so that after a Tf whose font cannot be found no codes are recorded
            // for, or removed from, the previous font.
            font = nullptr;
            if (auto* name = operands.empty() ? nullptr : PdfAs<TpdfName>(operands[0].get()))
                if (TpdfDict* fonts = AResources ? FDoc->ResolveDict(AResources->Get("Font")) : nullptr)
                    font = FDoc->ResolveDict(fonts->Get(name->Value()));
            text.Size = operands.size() > 1 ? FDoc->ResolveNumber(operands[1].get(), 0) : 0;
        } else if (op == "Tc" || op == "Tw") {
            (op == "Tc" ? text.CharSpace : text.WordSpace) = operands.empty() ? 0 : FDoc->ResolveNumber(operands[0].get(), 0);
        } else if (op == "Tj" || op == "'" || op == "\"") {
            // The operator \" sets word spacing, then character spacing, before it shows its
            // string, so both must be taken over before the removal works out its shifts.
            if (op == "\"" && operands.size() > 2) {
                text.WordSpace = FDoc->ResolveNumber(operands[0].get(), 0);
                text.CharSpace = FDoc->ResolveNumber(operands[1].get(), 0);
            }
            // In the first pass the codes are only recorded. The string is the last operand for
            // all three operators.
            if (!FRemoveMode) {
                if (!operands.empty())
                    RecordCodes(font, operands.back().get());
            } else if (auto* shown = operands.empty() ? nullptr : PdfAs<TpdfString>(operands.back().get());
                       shown && font && FMissing.count(font)) {
                TpdfArray pieces;
                // If nothing was removed, pieces is discarded and the operation is written in its
                // original form below.
                if (RemoveNotdefFromString(font, shown, &pieces, spacing(text.CharSpace), spacing(text.WordSpace))) {
                    // TJ takes an array but neither sets spacing nor moves to the next line, so
                    // these effects of ' and \" are written out separately: 2 1 (AB) \" becomes 2
                    // Tw 1 Tc T* and then the array with TJ.
                    if (op == "\"" && operands.size() > 2) {
                        operands[0]->WriteTo(writer);
                        writer.WriteRaw(" Tw ");
                        operands[1]->WriteTo(writer);
                        writer.WriteRaw(" Tc\n");
                    }
                    if (op != "Tj")
                        writer.WriteRaw("T*\n");
                    pieces.WriteTo(writer);
                    writer.WriteRaw(" TJ\n");
                    changed = true;
                    continue;
                }
            }
        } else if (op == "TJ") {
            auto* list = operands.empty() ? nullptr : PdfAs<TpdfArray>(operands[0].get());
            if (list && !FRemoveMode) {
                for (int i = 0; i < list->Count(); ++i)
                    RecordCodes(font, list->Items(i));
            } else if (list && font && FMissing.count(font)) {
                // Strings may split into several pieces, so the array is built anew, with the
                // existing numbers cloned in their places. It replaces the operand only if a code
                // was removed.
                auto rebuilt = std::make_unique<TpdfArray>();
                bool removed = false;
                for (int i = 0; i < list->Count(); ++i) {
                    // The call stands left of the || so that it runs for each string; the other
                    // way round, strings after the first removal would be missing from the rebuilt
                    // array.
                    if (auto* shown = PdfAs<TpdfString>(list->Items(i)))
                        removed = RemoveNotdefFromString(font, shown, rebuilt.get(), spacing(text.CharSpace), spacing(text.WordSpace)) || removed;
                    else
                        rebuilt->Add(list->Items(i)->Clone());
                }
                if (removed) {
                    operands[0] = std::move(rebuilt);
                    changed = true;
                }
            }
        } else if (op == "BDC" && operands.size() > 1) {
            // Marked-content properties, inline or named in Properties.
            if (auto* name = PdfAs<TpdfName>(operands[1].get()); name && AResources) {
                // A named property list lives in the resources, not in this stream, so a change to
                // it does not mark the content as changed. An inline one is written back with the
                // operands and does.
                if (TpdfDict* named = FDoc->ResolveDict(AResources->Get("Properties")))
                    DropPrivateUseActualText(FDoc->ResolveDict(named->Get(name->Value())));
            } else if (DropPrivateUseActualText(PdfAs<TpdfDict>(operands[1].get()))) {
                changed = true;
            }
        } else if (op == "rg" || op == "RG") {
            FUseRGB = true;
        } else if (op == "k" || op == "K") {
            FUseCMYK = true;
        } else if (op == "g" || op == "G") {
            FUseGray = true;
        } else if (op == "cs" || op == "CS") {
            if (auto* name = operands.empty() ? nullptr : PdfAs<TpdfName>(operands[0].get()))
                FlagDeviceSpace(name->Value());
        }
        // Every operation that was neither dropped nor already written by its own branch ends up
        // here, with its operands as changed above.
        writeOperands(operands);
        writer.WriteRaw(op);
        writer.WriteRaw("\n");
    }
    AChanged = changed;
    return changed ? out : AData;
}

// The vertical displacement w1y of a code of a vertical font: W2 where it lists the CID,
// else the second number of DW2, else -1000.
double TConverter::VerticalAdvance(TpdfFont* AFont, uint32_t ACode)
{
    // DW2 and W2 are read once per font dictionary, at the first call; later calls only look up
    // the CID.
    auto [it, fresh] = FVertical.try_emplace(AFont->Dict());
    TVerticalAdvances& v = it->second;
    if (fresh)
        if (TpdfDict* cidFont = AFont->Descendant()) {
            // Must come before W2, whose unreadable entries fall back to this default.
            if (TpdfArray* dw2 = FDoc->ResolveArray(cidFont->Get("DW2")); dw2 && dw2->Count() >= 2)
                v.Default = FDoc->ResolveNumber(dw2->Items(1), -1000);
            // [c [w1y vx vy ...]] or [cfirst clast w1y vx vy]; ranges end at CID 65535,
            // and reading stops after 2^20 CIDs in all (a W2 of many whole ranges would
            // otherwise take minutes).
            size_t budget = size_t(1) << 20;
            if (TpdfArray* w2 = FDoc->ResolveArray(cidFont->Get("W2")))
                for (int i = 0; i + 1 < w2->Count() && budget > 0;) {
                    // A start that is not a number becomes -1, which makes the list form add
                    // nothing.
                    const int64_t first = PdfARoundNumber(FDoc->ResolveNumber(w2->Items(i), -1));
                    if (TpdfArray* list = FDoc->ResolveArray(w2->Items(i + 1))) {
                        // Three numbers per CID, of which only the first is kept: 120 [-900 500
                        // 880 -800 500 880] gives -900 for CID 120 and -800 for 121. emplace keeps
                        // an existing entry, so the first mention of a CID wins.
                        for (int k = 0; k + 2 < list->Count() && first >= 0 && budget > 0; k += 3, --budget)
                            v.ByCid.emplace(static_cast<uint32_t>(first + k / 3), FDoc->ResolveNumber(list->Items(k), v.Default));
                        i += 2;
                    } else if (i + 4 < w2->Count()) {
                        const int64_t last = PdfARoundNumber(FDoc->ResolveNumber(w2->Items(i + 1), -1));
                        const double w1y = FDoc->ResolveNumber(w2->Items(i + 2), v.Default);
                        // 200 210 -950 500 880 gives -950 to the eleven CIDs 200 to 210. An end
                        // that is not a number becomes -1, and the loop does not run.
                        for (int64_t c = std::max<int64_t>(first, 0); c <= last && c <= 65535 && budget > 0; ++c, --budget)
                            v.ByCid.emplace(static_cast<uint32_t>(c), w1y);
                        i += 5;
                    } else {
                        // An incomplete group at the end stops the reading; the entries before it
                        // stay valid.
                        break;
                    }
                }
        }
    const auto found = v.ByCid.find(AFont->Cid(ACode));
    return found != v.ByCid.end() ? found->second : v.Default;
}

// Appends the text to ATarget as TJ items, with a shift in place of each run of missing codes, and
// returns whether any was removed. With B missing, 500 wide and no spacing, (ABC) becomes (A) -500
// (C); TJ subtracts its numbers, so -500 moves forward by 500.
bool TConverter::RemoveNotdefFromString(TpdfDict* AFont, TpdfString* AText, TpdfArray* ATarget, double ACharSpace, double AWordSpace)
{
    auto missing = FMissing.find(AFont);
    if (missing == FMissing.end()) {
        ATarget->Add(AText->Clone());
        return false;
    }
    // Built at the first string of the font and reused for the later ones.
    std::unique_ptr<TpdfFont>& fresh = FFresh[AFont];
    if (!fresh)
        fresh = std::make_unique<TpdfFont>(FDoc, AFont);
    const TBytes& bytes = AText->Bytes();
    TBytes pending;
    double shift = 0;
    size_t at = 0;
    bool removed = false;
    // pending and shift are never both filled, since each branch of the loop flushes the one
    // before it starts the other. Neighbouring missing codes therefore add up to a single shift.
    const auto flush = [&] {
        if (!pending.empty()) {
            ATarget->Add(std::make_unique<TpdfString>(pending, AText->Hex()));
            pending.clear();
        }
        // A shift stays within the smallest real limit of the parts (a font size near 0
        // under character spacing gives absurd or infinite ones); it is not clamped again.
        if (shift != 0 && std::isfinite(shift))
            ATarget->Add(TpdfNumber::CreateReal(std::clamp(-shift, -32767.0, 32767.0)));
        shift = 0;
    };
    for (const TpdfCharCode& code : fresh->ReadCodes(bytes)) {
        if (missing->second.count(code.Code)) {
            if (!pending.empty())
                flush();
            // The glyph's advance and the spacing it would have added (word spacing for
            // the one-byte code 32), so the following text keeps its place. A vertical
            // font moves by its vertical displacement, along which a TJ number moves too.
            const double advance = fresh->Vertical() ? VerticalAdvance(fresh.get(), code.Code) : fresh->Width(code.Code);
            shift += advance + ACharSpace + (code.Length == 1 && code.Code == 32 ? AWordSpace : 0);
            removed = true;
        } else {
            if (shift != 0)
                flush();
            // The last code may claim more bytes than the string still has, so the copy stops at
            // its end.
            const size_t end = std::min(bytes.size(), at + static_cast<size_t>(code.Length));
            if (at < end)
                pending.insert(pending.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
        }
        // Removed codes advance the position too, otherwise the bytes copied next would be the
        // wrong ones.
        at += static_cast<size_t>(code.Length);
    }
    flush();
    if (removed)
        AddNote("Nicht darstellbare Zeichen (Verweise auf .notdef) aus dem Text entfernt; der Abstand bleibt erhalten.");
    return removed;
}

// Needs the codes collected by the first pass and fills FMissing for the second. A font gets an
// entry only when at least one of its codes lacks a glyph, so the presence of the entry alone
// tells RewriteContent that there is work to do.
void TConverter::FindMissingGlyphs()
{
    for (const auto& [dict, codes] : FUsed) {
        // Type 3 glyphs are drawn by content streams, so there is no font program to check them
        // against.
        if (FDoc->ResolveName(dict->Get("Subtype")) == "Type3")
            continue;
        TpdfFont font(FDoc, dict);
        if (!font.FontFile())
            continue;
        std::unique_ptr<TpdfTrueType> trueType;
        std::unique_ptr<TpdfFontProgram> program;
        PdfLoadFontProgram(FDoc, &font, trueType, program);
        CountProgramRead(dict);
        if (!trueType && !program)
            continue;
        for (uint32_t code : codes) {
            double width = 0;
            // A negative result means the program has no glyph for the code; the width is not used
            // here.
            if (PdfAGlyphOfCode(&font, trueType.get(), program.get(), code, width) < 0)
                FMissing[dict].insert(code);
        }
    }
}

// The second pass, to be run after FindMissingGlyphs. It goes through the recorded owners again
// with the resources noted for each and stores only the streams that changed.
void TConverter::RemoveNotdefReferences()
{
    if (FMissing.empty())
        return;
    // Resets the flag on every way out, exceptions included; left set, a later RewriteContent
    // would no longer record codes.
    struct TRemoveModeGuard {
        bool& Flag;
        ~TRemoveModeGuard() { Flag = false; }
    } guard{FRemoveMode};
    FRemoveMode = true;
    for (const TContentOwner& owner : FOwners) {
        const TBytes data = owner.Page ? owner.Page->ContentData() : FDoc->StreamData(owner.Stream);
        bool changed = false;
        TBytes rewritten = RewriteContent(data, owner.Res, changed);
        if (!changed)
            continue;
        if (owner.Page)
            owner.Page->SetContentData(rewritten, true);
        else
            PdfSetStreamData(owner.Stream, rewritten, true);
    }
}

}
