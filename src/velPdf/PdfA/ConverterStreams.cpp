// The converter's object sweep: stream filters and external data, PDF/A-1 metadata stored
// plain, JPEG 2000 images recoded where the part cannot keep them, PostScript XObjects
// emptied, and the image and form repairs (entries PDF/A forbids, 16-bit samples and soft
// masks for PDF/A-1); inline images get the same filter repair.

#include <algorithm>
#include <cmath>

#include "velPdf/Document.h"
#include "velPdf/Filters.h"
#include "velPdf/Jpx/JpxHeaders.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"

namespace velPdf {

namespace {

// LZWDecode is missing here, so a chain that names it is decoded and rewritten by FixStream.
constexpr std::string_view StreamFixAllowed =
    ",ASCIIHexDecode,ASCII85Decode,FlateDecode,RunLengthDecode,CCITTFaxDecode,JBIG2Decode,DCTDecode,JPXDecode,";
// Compared with the list above, JBIG2Decode and JPXDecode are left out, as PDF does not allow them
// for inline images.
constexpr std::string_view StreamFixInlineAllowed = ",ASCIIHexDecode,ASCII85Decode,FlateDecode,RunLengthDecode,CCITTFaxDecode,DCTDecode,";
constexpr std::string_view StreamFixIntents = ",RelativeColorimetric,AbsoluteColorimetric,Perceptual,Saturation,";

const char* const StreamFixReplacedNote = "Unzulässige Filter (z. B. LZW) durch Flate ersetzt.";
const char* const StreamFixUndecodableNote = "Ein Strom mit unzulässigem Filter ließ sich nicht dekodieren.";

// Maps the short names of inline images to the full ones the lists and the decoder use: "Fl" gives
// "FlateDecode". A name not in the table comes back unchanged, so full names pass through.
std::string StreamFixExpand(const std::string& AName)
{
    static const std::pair<const char*, const char*> table[] = {
        {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},  {"LZW", "LZWDecode"}, {"Fl", "FlateDecode"}, {"RL", "RunLengthDecode"},
        {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"},      {"G", "DeviceGray"},  {"RGB", "DeviceRGB"},  {"CMYK", "DeviceCMYK"}};
    for (const auto& [abbreviation, full] : table)
        if (AName == abbreviation)
            return full;
    return AName;
}

// Anything but a boolean counts as false. References are not followed, so FixImage resolves the
// entry before it asks.
bool StreamFixIsTrue(TpdfObject* AObject)
{
    auto* b = PdfAs<TpdfBool>(AObject);
    return b && b->Value();
}

}

void TConverter::FixAllObjects()
{
    // Read once before the loop, so objects added on the way, such as the soft mask from
    // RecodeJpx, do not extend the sweep.
    const int32_t last = FDoc->MaxObjectNumber();
    for (int32_t num = 1; num <= last; ++num) {
        TpdfObject* object = nullptr;
        try {
            object = FDoc->GetObject(num);
        } catch (const std::exception&) {
            // An unreadable object is skipped so that the others still get their repairs.
            continue;
        }
        if (!object)
            continue;
        // Streams are repaired first, so the steps below see the dictionary as FixStream leaves
        // it, for example with a ColorSpace written by RecodeJpx.
        if (auto* stream = PdfAs<TpdfStream>(object))
            FixStream(stream);
        DropPrivateUseActualText(PdfAs<TpdfDict>(object));
        FixIccProfiles(object, 0);
        ScanDeviceSpaces(object, 0);
        UnifySeparations(object, 0);
    }
}

// Makes Separation spaces with the same colorant agree: the first one met in the sweep sets the
// pattern, and later ones that differ take over its alternate space and tint transform. References
// are not followed, since the objects behind them get their own turn in FixAllObjects.
void TConverter::UnifySeparations(TpdfObject* AObject, int ADepth)
{
    if (!AObject || ADepth > 16)
        return;
    if (auto* list = PdfAs<TpdfArray>(AObject)) {
        if (list->Count() >= 4 && FDoc->ResolveName(list->Items(0)) == "Separation") {
            const std::string colorant = FDoc->ResolveName(list->Items(1));
            // "None" and "All" are reserved names that do not stand for one particular ink, so
            // there is nothing to unify.
            if (colorant.empty() || colorant == "None" || colorant == "All")
                return;
            // emplace keeps an existing entry, so it->second is the first array seen for this
            // colorant. The map only points to it; the document must keep that array alive during
            // the sweep.
            auto [it, fresh] = FSeparations.emplace(colorant, list);
            if (!fresh && it->second != list &&
                (!PdfASameContent(FDoc, it->second->Items(2), list->Items(2)) || !PdfASameContent(FDoc, it->second->Items(3), list->Items(3)))) {
                // Both entries change together because the tint transform yields the components of
                // the alternate space: a four-output function fits DeviceCMYK but not DeviceRGB.
                // They are cloned, as the first array keeps its own.
                list->Put(2, it->second->Items(2)->Clone());
                list->Put(3, it->second->Items(3)->Clone());
                AddNote("Gleichnamige Schmuckfarben auf einen Ersatzfarbraum und eine Umrechnung gebracht.");
            }
            return;
        }
        for (int i = 0; i < list->Count(); ++i)
            UnifySeparations(list->Items(i), ADepth + 1);
    } else if (auto* dict = PdfAs<TpdfDict>(AObject)) {
        for (int i = 0; i < dict->Count(); ++i)
            UnifySeparations(dict->Values(i), ADepth + 1);
    } else if (auto* stream = PdfAs<TpdfStream>(AObject)) {
        UnifySeparations(stream->Dict(), ADepth + 1);
    }
}

// Repairs one stream in a fixed order: external data, filters, metadata, JPEG 2000, then the
// repairs for its subtype. Later steps rely on the filter and dictionary entries that earlier ones
// have written.
void TConverter::FixStream(TpdfStream* AStream)
{
    TpdfDict* d = AStream->Dict();
    // In a stream dictionary F names an external file, and the other two keys describe the filters
    // of that file, so all three go together. In FixInlineImage, F is short for Filter instead.
    if (d->Has("F")) {
        d->Remove("F");
        d->Remove("FFilter");
        d->Remove("FDecodeParms");
        AddNote("Verweise auf externe Stromdaten (/F) entfernt.");
    }
    // Names stand in decoding order, so the last one is nearest to the actual content. The list is
    // not refreshed when the filter is rewritten below; the JPEG 2000 test further down uses it as
    // read here.
    std::vector<std::string> names;
    TpdfObject* filter = FDoc->Resolve(d->Get("Filter"));
    if (auto* name = PdfAs<TpdfName>(filter))
        names.push_back(name->Value());
    else if (auto* list = PdfAs<TpdfArray>(filter))
        for (int i = 0; i < list->Count(); ++i)
            names.push_back(FDoc->ResolveName(list->Items(i)));

    if (std::any_of(names.begin(), names.end(), [](const std::string& AName) { return !PdfAListHas(StreamFixAllowed, AName); })) {
        try {
            TpdfDecodeResult result = FDoc->DecodeStream(AStream);
            if (result.Truncated || result.Damaged) {
                // Decoded data cut at the size limit, or at a fault in the data, would be
                // stored as if whole.
                AddNote(StreamFixUndecodableNote);
            } else if (result.ImageFilter.empty()) {
                // Fully decoded data replaces the whole chain, even if only one of its filters was
                // forbidden.
                PdfSetStreamData(AStream, result.Data, true);
                AddNote(StreamFixReplacedNote);
            } else if (PdfAListHas(StreamFixAllowed, result.ImageFilter) && !names.empty() && names.back() == result.ImageFilter) {
                // The chain ends in an image filter: its data stays encoded by that filter.
                TpdfObjectPtr params = result.ImageParams ? result.ImageParams->Clone() : nullptr;
                // For example, [LZWDecode DCTDecode] becomes DCTDecode alone over the same JPEG
                // bytes. The parameters were cloned first because they may belong to the
                // DecodeParms entry removed next.
                AStream->SetData(std::move(result.Data));
                d->Remove("DecodeParms");
                d->Remove("DL");
                d->PutName("Filter", result.ImageFilter);
                if (params)
                    d->Put("DecodeParms", std::move(params));
                // Taken from the stream, because result.Data has been moved away by now.
                d->PutInt("Length", static_cast<int64_t>(AStream->Data().size()));
                AddNote(StreamFixReplacedNote);
            } else {
                // A filter the decoder does not know, or an image filter inside the chain:
                // the data behind it cannot be stored decoded.
                AddNote(StreamFixUndecodableNote);
            }
        } catch (const std::exception&) {
            AddNote(StreamFixUndecodableNote);
        }
    }

    // Comes after the filter replacement, which may itself have just put Flate on the metadata.
    // Data that decodes only in part stays filtered rather than being stored cut short.
    if (FPart == 1 && FDoc->ResolveName(d->Get("Type")) == "Metadata" && d->Has("Filter")) {
        const TpdfDecodeResult result = FDoc->DecodeStream(AStream);
        if (result.ImageFilter.empty() && !result.Truncated && !result.Damaged)
            PdfSetStreamData(AStream, result.Data, false);
    }

    const std::string subtype = FDoc->ResolveName(d->Get("Subtype"));
    // Must run before FixImage: recoding can create an SMask, which FixImage then flattens for
    // PDF/A-1. Part 1 recodes every such image, the other parts only those for which
    // PdfAJpxProblems reports something.
    if (subtype == "Image" && !names.empty() && names.back() == "JPXDecode") {
        try {
            if (FPart == 1 || PdfAJpxProblems(FDoc->StreamData(AStream), d->Has("ColorSpace")) != 0)
                RecodeJpx(AStream);
        } catch (const std::exception&) {
            AddNote("JPEG-2000-Bild nicht lesbar.");
        }
    }

    if (subtype == "Image") {
        FixImage(AStream);
    } else if (subtype == "Form") {
        FixForm(AStream);
    } else if (subtype == "PS") {
        const std::string type = FDoc->ResolveName(d->Get("Type"));
        // The object stays where it is, so content that paints it by name still finds an XObject,
        // now a form that draws nothing. A PS subtype under some other Type is left alone.
        if (type == "XObject" || !d->Has("Type")) {
            d->PutName("Subtype", "Form");
            d->Put("BBox", TpdfArray::FromNumbers({0, 0, 0, 0}));
            PdfSetStreamData(AStream, {}, false);
            AddNote("PostScript-XObjects durch leere Formen ersetzt.");
        }
    }
}

// Replaces JPEG 2000 data by plain 8-bit samples under Flate and brings the dictionary in line
// with the decoded image. If decoding fails or yields too few samples, the stream is left as it
// was.
void TConverter::RecodeJpx(TpdfStream* AStream)
{
    TpdfDict* d = AStream->Dict();
    TpdfJpxImage image;
    const TBytes data = FDoc->StreamData(AStream);
    const bool decoded = PdfTryDecodeJpx(data, image, PdfJpxBudgetFor(data.size()));
    // Negative values are clamped to 0 first, since the cast would turn them into huge numbers. A
    // 200 x 100 image with 3 components needs 60000 samples.
    const uint64_t samples = static_cast<uint64_t>(std::max(image.Width, 0)) * static_cast<uint64_t>(std::max(image.Height, 0)) *
                             static_cast<uint64_t>(std::max(image.Components, 0));
    if (!decoded || image.Width <= 0 || image.Height <= 0 || image.Components <= 0 || image.Samples.size() < samples) {
        AddNote("JPEG-2000-Bild nicht dekodierbar; es bleibt unverändert.");
        return;
    }
    // A ColorSpace in the dictionary takes precedence over the one inside the image. Without
    // either, the component count decides: 1 gives DeviceGray, 4 gives DeviceCMYK, 3 gives
    // DeviceRGB.
    if (!d->Has("ColorSpace")) {
        std::string space = image.ColorSpace;
        if (space.empty())
            space = image.Components == 1 ? "DeviceGray" : image.Components == 4 ? "DeviceCMYK" : "DeviceRGB";
        d->PutName("ColorSpace", space);
        d->Remove("Decode");
    }
    // Only ever shortens, as the check above has ruled out a smaller buffer.
    image.Samples.resize(samples);
    PdfSetStreamData(AStream, image.Samples, true);
    // With JPXDecode the image data itself carried size and depth; plain samples depend on these
    // entries, so the decoded values overwrite whatever stood there.
    d->PutInt("Width", image.Width);
    d->PutInt("Height", image.Height);
    d->PutInt("BitsPerComponent", 8);
    const uint64_t pixels = static_cast<uint64_t>(image.Width) * static_cast<uint64_t>(image.Height);
    // The alpha channel is kept only if the image asked for it through SMaskInData and has no
    // SMask of its own, which would take precedence. One alpha byte per pixel is required.
    if (image.Alpha.size() >= pixels && FDoc->ResolveNumber(d->Get("SMaskInData"), 0) > 0 && !d->Has("SMask")) {
        auto mask = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>());
        TpdfDict* m = mask->Dict();
        m->PutName("Type", "XObject");
        m->PutName("Subtype", "Image");
        m->PutInt("Width", image.Width);
        m->PutInt("Height", image.Height);
        m->PutName("ColorSpace", "DeviceGray");
        m->PutInt("BitsPerComponent", 8);
        image.Alpha.resize(pixels);
        PdfSetStreamData(mask.get(), image.Alpha, true);
        // Streams have to be indirect objects in PDF, so the mask is handed to the document and
        // the image gets a reference.
        d->Put("SMask", FDoc->AddRef(std::move(mask)));
    }
    d->Remove("SMaskInData");
    AddNote("JPEG-2000-Bilder verlustfrei in Flate umgewandelt.");
}

// Changes ADict and AData in place. AChanged is set to true on a change but never reset, so the
// caller has to initialise it. Where both spellings of a key exist, the short one is read.
void TConverter::FixInlineImage(TpdfDict* ADict, TBytes& AData, bool& AChanged)
{
    TpdfObject* space = ADict->Has("CS") ? ADict->Get("CS") : ADict->Get("ColorSpace");
    if (auto* name = PdfAs<TpdfName>(space))
        FlagDeviceSpace(name->Value());
    if (StreamFixIsTrue(ADict->Has("I") ? ADict->Get("I") : ADict->Get("Interpolate"))) {
        ADict->Remove("I");
        ADict->Remove("Interpolate");
        AChanged = true;
    }
    TpdfObject* filter = ADict->Has("F") ? ADict->Get("F") : ADict->Get("Filter");
    std::vector<std::string> names;
    if (auto* name = PdfAs<TpdfName>(filter))
        names.push_back(StreamFixExpand(name->Value()));
    else if (auto* list = PdfAs<TpdfArray>(filter))
        for (int i = 0; i < list->Count(); ++i)
            if (auto* item = PdfAs<TpdfName>(list->Items(i)))
                names.push_back(StreamFixExpand(item->Value()));
    // Also true for an empty list, so images without a filter leave here and names.back() below
    // has an element.
    if (std::all_of(names.begin(), names.end(), [](const std::string& AName) { return PdfAListHas(StreamFixInlineAllowed, AName); }))
        return;

    // The shared decoder works on streams with full filter names, so the image is wrapped in a
    // temporary one. AData is replaced only after decoding has succeeded.
    TpdfStream temporary(std::make_unique<TpdfDict>(), AData);
    auto chain = std::make_unique<TpdfArray>();
    for (const std::string& name : names)
        chain->AddName(name);
    temporary.Dict()->Put("Filter", std::move(chain));
    if (TpdfObject* params = ADict->Has("DP") ? ADict->Get("DP") : ADict->Get("DecodeParms"))
        temporary.Dict()->Put("DecodeParms", params->Clone());
    try {
        size_t budget = FDoc->DecodeBudget();
        // Objects in an inline image are direct, so the resolver simply returns what it is given.
        TpdfDecodeResult result = PdfDecodeFilters(&temporary, [](TpdfObject* AObject) { return AObject; }, &budget);
        // Data still encoded by an image filter is usable only if that filter is allowed inline
        // and was last in the chain.
        if (result.Truncated || (!result.ImageFilter.empty() && !PdfAListHas(StreamFixInlineAllowed, result.ImageFilter)) ||
            (!result.ImageFilter.empty() && names.back() != result.ImageFilter)) {
            AddNote("Inline-Bild mit unzulässigem Filter nicht dekodierbar.");
            return;
        }
        TpdfObjectPtr params = result.ImageParams ? result.ImageParams->Clone() : nullptr;
        AData = std::move(result.Data);
        for (const char* key : {"F", "Filter", "DP", "DecodeParms"})
            ADict->Remove(key);
        // Completely decoded data stays raw, with no filter entry. After [LZW DCT], F becomes
        // DCTDecode and the JPEG bytes are kept.
        if (!result.ImageFilter.empty()) {
            ADict->PutName("F", result.ImageFilter);
            if (params)
                ADict->Put("DP", std::move(params));
        }
        AChanged = true;
        AddNote(StreamFixReplacedNote);
    } catch (const std::exception&) {
        AddNote("Inline-Bild mit unzulässigem Filter nicht dekodierbar.");
    }
}

// Removes or corrects image entries, then handles depth and soft masks for PDF/A-1. The depth
// comes first, because FlattenSoftMask blends only images with 8 bits per component.
void TConverter::FixImage(TpdfStream* AStream)
{
    TpdfDict* d = AStream->Dict();
    if (d->Has("Alternates")) {
        d->Remove("Alternates");
        AddNote("Alternative Bilder (/Alternates) entfernt.");
    }
    d->Remove("OPI");
    if (StreamFixIsTrue(FDoc->Resolve(d->Get("Interpolate"))))
        d->Remove("Interpolate");
    // Without this entry the rendering intent of the graphics state applies.
    if (d->Has("Intent") && !PdfAListHas(StreamFixIntents, FDoc->ResolveName(d->Get("Intent"))))
        d->Remove("Intent");
    if (d->Has("BitsPerComponent")) {
        const int64_t bits = PdfARoundNumber(FDoc->ResolveNumber(d->Get("BitsPerComponent"), 0));
        // A stencil mask has one bit per pixel by definition, so only the entry is corrected and
        // the data is left alone.
        if (StreamFixIsTrue(FDoc->Resolve(d->Get("ImageMask")))) {
            if (bits != 1)
                d->PutInt("BitsPerComponent", 1);
        } else if (FPart == 1 && bits == 16) {
            const TpdfDecodeResult result = FDoc->DecodeStream(AStream);
            if (!result.ImageFilter.empty()) {
                AddNote("Bild mit 16 Bit je Farbe in einem Bildformat: nicht umwandelbar.");
            } else {
                TBytes high(result.Data.size() / 2);
                // PDF stores 16-bit samples high byte first, so the even offsets hold the upper
                // halves: 0x12 0x34 becomes 0x12. Rows of 16-bit samples have no padding, so the
                // buffer can be treated as one run.
                for (size_t i = 0; i < high.size(); ++i)
                    high[i] = result.Data[2 * i];
                PdfSetStreamData(AStream, high, true);
                d->PutInt("BitsPerComponent", 8);
                AddNote("Bilder mit 16 Bit je Farbe auf 8 Bit verringert.");
            }
        }
    }
    if (FPart == 1 && d->Has("SMask"))
        FlattenSoftMask(AStream);
}

// Blends the image with its mask over white so that it looks much the same without transparency.
// Where that is not possible the mask is just dropped; SMask is gone in either case.
void TConverter::FlattenSoftMask(TpdfStream* AStream)
{
    TpdfDict* d = AStream->Dict();
    const auto drop = [&] {
        if (!d->Has("SMask"))
            return;
        bool blended = false;
        // The word searched for comes from the blending note at the end of this method, so the two
        // texts must be changed together.
        for (const std::string& note : FNotes)
            blended = blended || note.find("verrechnet") != std::string::npos;
        if (!blended)
            AddNote("Weiche Masken von Bildern entfernt (PDF/A-1 erlaubt keine Transparenz).");
        d->Remove("SMask");
    };
    TpdfStream* mask = FDoc->ResolveStream(d->Get("SMask"));
    if (!mask || mask == AStream)
        return drop();
    TpdfDict* md = mask->Dict();
    const int64_t w = PdfARoundNumber(FDoc->ResolveNumber(d->Get("Width"), 0)), h = PdfARoundNumber(FDoc->ResolveNumber(d->Get("Height"), 0));
    const int64_t sw = PdfARoundNumber(FDoc->ResolveNumber(md->Get("Width"), 0)), sh = PdfARoundNumber(FDoc->ResolveNumber(md->Get("Height"), 0));
    // The blend works on whole bytes taken directly as colour values; a Decode array would give
    // those bytes another meaning.
    if (PdfARoundNumber(FDoc->ResolveNumber(d->Get("BitsPerComponent"), 0)) != 8 ||
        PdfARoundNumber(FDoc->ResolveNumber(md->Get("BitsPerComponent"), 0)) != 8 || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || d->Has("Decode"))
        return drop();
    // Sides beyond what any decoded image could hold are refused before multiplying.
    if (w > (int64_t(1) << 24) || h > (int64_t(1) << 24) || sw > (int64_t(1) << 24) || sh > (int64_t(1) << 24))
        return drop();
    std::string space;
    TpdfObject* cs = FDoc->Resolve(d->Get("ColorSpace"));
    if (auto* name = PdfAs<TpdfName>(cs)) {
        space = name->Value();
    } else if (auto* a = PdfAs<TpdfArray>(cs); a && a->Count() == 2 && FDoc->ResolveName(a->Items(0)) == "ICCBased") {
        // The device name chosen here serves only to find the component count and the value of
        // white; the image keeps its ICCBased space.
        if (TpdfStream* profile = FDoc->ResolveStream(a->Items(1))) {
            const int64_t n = PdfARoundNumber(FDoc->ResolveNumber(profile->Dict()->Get("N"), 0));
            space = n == 1 ? "DeviceGray" : n == 3 ? "DeviceRGB" : n == 4 ? "DeviceCMYK" : "";
        }
    }
    // Other spaces, such as Indexed, end up with 0 and lose their mask: mixing palette indexes
    // with white would give unrelated colours.
    const int components = space == "DeviceGray" ? 1 : space == "DeviceRGB" ? 3 : space == "DeviceCMYK" ? 4 : 0;
    if (components == 0)
        return drop();
    // White means no ink in CMYK but full intensity in gray and RGB.
    const unsigned background = space == "DeviceCMYK" ? 0 : 255;
    try {
        TpdfDecodeResult pixels = FDoc->DecodeStream(AStream);
        const TpdfDecodeResult alpha = FDoc->DecodeStream(mask);
        // With sides of at most 2^24 and 4 components the product stays within 2^50, so it cannot
        // overflow 64 bits.
        if (!pixels.ImageFilter.empty() || !alpha.ImageFilter.empty() || pixels.Data.size() < static_cast<uint64_t>(w * h * components) ||
            alpha.Data.size() < static_cast<uint64_t>(sw * sh))
            return drop();
        for (int64_t i = 0; i < h; ++i)
            for (int64_t j = 0; j < w; ++j) {
                // Picks the nearest mask sample when the sizes differ, multiplying before
                // dividing: column 75 of a 100 wide image reads column 37 of a 50 wide mask.
                const unsigned a = alpha.Data[static_cast<size_t>((i * sh) / h * sw + (j * sw) / w)];
                uint8_t* p = pixels.Data.data() + (i * w + j) * components;
                // Weighted mean, with 127 added for rounding. Value 100 with alpha 128 over white
                // gives (12800 + 32385 + 127) / 255 = 177; alpha 255 keeps the colour, alpha 0
                // gives the background.
                for (int c = 0; c < components; ++c)
                    p[c] = static_cast<uint8_t>((p[c] * a + background * (255 - a) + 127) / 255);
            }
        PdfSetStreamData(AStream, pixels.Data, true);
        AddNote("Weiche Masken von Bildern auf weißen Hintergrund verrechnet (PDF/A-1 erlaubt keine Transparenz).");
        d->Remove("SMask");
    } catch (...) {
        // The mask goes even when decoding throws; the exception then continues to the caller.
        drop();
        throw;
    }
}

void TConverter::FixForm(TpdfStream* AStream)
{
    TpdfDict* d = AStream->Dict();
    // Subtype2 with the value PS marks a form that really carries PostScript, so it is dropped
    // together with the PS entry.
    if (d->Has("OPI") || d->Has("PS") || FDoc->ResolveName(d->Get("Subtype2")) == "PS") {
        d->Remove("OPI");
        d->Remove("PS");
        d->Remove("Subtype2");
        AddNote("PostScript- und OPI-Angaben in Formen entfernt.");
    }
    if (d->Has("Ref")) {
        d->Remove("Ref");
        AddNote("Referenz-XObjects: es bleibt der eingebettete Ersatzinhalt.");
    }
    if (TpdfDict* group = FDoc->ResolveDict(d->Get("Group")); FPart == 1 && group && FDoc->ResolveName(group->Get("S")) == "Transparency") {
        d->Remove("Group");
        AddNote("Transparenzgruppen entfernt (PDF/A-1).");
    }
    // Group is looked up again because the removal above may have invalidated the earlier pointer.
    // The result can be null, for forms without a group or after that removal.
    FixGroupSpace(FDoc->ResolveDict(d->Get("Group")));
}

}
