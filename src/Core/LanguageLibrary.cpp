/*
 * Opens two shared libraries at run time and copies what they hold into strings and byte vectors
 * owned by the program. The language library is opened by a constructor that keeps the handle and
 * the bound function pointers until the destructor closes it. Its counts and sizes are checked
 * against limits before they drive a loop or an allocation, and its texts pass through one shared
 * read that turns UTF-16 into UTF-8. The resource library is opened and closed again within a
 * single read, which reports an unusable library as false, not by an exception.
 */
#include "Core/LanguageLibrary.h"

#include "Core/Utf8.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace Velmora::Core {

namespace {

constexpr int MaxLanguageCount = 10'000;
constexpr int MaxTableCount = 1'000'000;
// Counted in UTF-16 code units with the closing zero, so the longest text has 16,777,215 units and
// its buffer takes about 32 MiB.
constexpr int32_t MaxTextSize = 16'777'216; // length + 1
constexpr int64_t MaxResourceSize = 67'108'864; // 64 MiB

const char* const LanguageLibraryName = "libVelmoraLanguages.so";
const char* const ResourceLibraryName = "libVelmoraResources.so";

// A relative name is taken from the current working directory. The result is tidied as text only:
// "a/../b.so" loses its "a/.." without a look at the file system, so a symbolic link at "a" is not
// followed.
std::string AbsolutePath(std::string_view name)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(std::string(name)), error);
    if (error)
        path = std::filesystem::path(std::string(name));
    return path.lexically_normal().string();
}

std::string LibraryBesideProgram(const char* fileName)
{
    const std::filesystem::path folder = ProgramDirectory();
    return (folder / ".." / "lib" / fileName).lexically_normal().string();
}

std::string FileNameFromEnvironment(const char* variable, const char* fileName)
{
    const char* value = std::getenv(variable);
    if (value != nullptr) {
        const std::string_view trimmed = Trim(value);
        if (!trimmed.empty())
            return AbsolutePath(trimmed);
    }
    return LibraryBesideProgram(fileName);
}

// dlerror() hands over the pending message and clears it, so this must run before any further dl
// call; a second call in a row gives the empty text.
std::string LoaderError()
{
    const char* message = dlerror();
    return message == nullptr ? std::string() : std::string(message);
}

// dlopen() with an absolute path: no search path is consulted. RTLD_NOW resolves every
// symbol at once, so a library with a missing dependency fails here and not later.
void* LoadModule(const std::string& path)
{
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Closes a module on every way out of a scope unless released.
class TModuleGuard {
public:
    explicit TModuleGuard(void* handle)
        : FHandle(handle)
    {
    }
    ~TModuleGuard()
    {
        if (FHandle != nullptr)
            dlclose(FHandle);
    }
    TModuleGuard(const TModuleGuard&) = delete;
    TModuleGuard& operator=(const TModuleGuard&) = delete;
    // Gives up ownership: the destructor then finds null and leaves the module open, and closing
    // it is up to the caller.
    void* Release()
    {
        void* handle = FHandle;
        FHandle = nullptr;
        return handle;
    }

private:
    void* FHandle;
};

// dlsym() knows names, not types, so T must match the export's real signature; a wrong T compiles
// and fails only when called.
template <typename T>
T RequireLanguageExport(void* handle, const char* name, const std::string& fileName)
{
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr)
        throw EVelmoraLanguageLibraryError(FormatMessage("Language-library export %s is missing in %s", { name, fileName }), LoaderError());
    return reinterpret_cast<T>(symbol);
}

// The two-call read of one text: ask for the size, then read exactly that many code
// units; the text ends at its first zero code unit.
template <typename TField>
std::string ReadLibraryText(const TField& field)
{
    // The size includes the closing zero: "Hello" reports 6 and an empty text 1, which is why 0 is
    // refused along with negative values.
    const int32_t size = field(nullptr, 0);
    if (size < 1 || size > MaxTextSize)
        throw EVelmoraLanguageLibraryError(FormatMessage("Invalid language-library text length: %s", { std::to_string(size) }));
    std::u16string buffer(static_cast<size_t>(size), u'\0');
    // A second answer that differs from the first throws before the conversion, so a partly filled
    // buffer never becomes a text.
    if (field(buffer.data(), size) != size)
        throw EVelmoraLanguageLibraryError("The language library changed a value while it was being read.");
    // Without a zero unit find() gives npos, and substr(0, npos) then keeps the whole buffer.
    const size_t end = buffer.find(u'\0');
    return Utf16ToUtf8(std::u16string_view(buffer).substr(0, end));
}

}

// The link names the executable itself, so a program started through a symbolic link still gets
// the folder of the real file. If the link cannot be read, the current directory stands in.
std::string ProgramDirectory()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty())
        return AbsolutePath(".");
    return executable.parent_path().string();
}

std::string TVelmoraCompiledLanguageLibrary::DefaultLibraryFileName()
{
    return FileNameFromEnvironment("VELMORA_LANGUAGE_LIBRARY", LanguageLibraryName);
}

TVelmoraCompiledLanguageLibrary::TVelmoraCompiledLanguageLibrary(const std::string& fileName)
{
    const std::string_view trimmed = Trim(fileName);
    FLibraryFileName = trimmed.empty() ? DefaultLibraryFileName() : AbsolutePath(trimmed);

    void* handle = LoadModule(FLibraryFileName);
    if (handle == nullptr)
        throw EVelmoraLanguageLibraryError(FormatMessage("Compiled language library could not be loaded: %s", { FLibraryFileName }), LoaderError());
    // A constructor that throws does not run its own class's destructor, so from here to Release()
    // the guard is what unloads the library.
    TModuleGuard guard(handle);

    // All exports are bound before the version is asked, so a library that lacks one is reported
    // for the missing export even when its version differs too.
    const auto abiVersion = RequireLanguageExport<TCountFunction>(handle, "VelmoraLanguagesAbiVersion", FLibraryFileName);
    FLanguageCount = RequireLanguageExport<TCountFunction>(handle, "VelmoraLanguageCount", FLibraryFileName);
    FLanguageField = RequireLanguageExport<TLanguageFieldFunction>(handle, "VelmoraLanguageField", FLibraryFileName);
    FLanguageMessageCount = RequireLanguageExport<TMessageCountFunction>(handle, "VelmoraLanguageMessageCount", FLibraryFileName);
    FLanguageMessageField = RequireLanguageExport<TMessageFieldFunction>(handle, "VelmoraLanguageMessageField", FLibraryFileName);
    FUiMapCount = RequireLanguageExport<TCountFunction>(handle, "VelmoraUiMapCount", FLibraryFileName);
    FUiMapField = RequireLanguageExport<TLanguageFieldFunction>(handle, "VelmoraUiMapField", FLibraryFileName);

    const int32_t version = abiVersion();
    if (version != 1)
        throw EVelmoraLanguageLibraryError(
            FormatMessage("Unsupported language-library ABI %s in %s", { std::to_string(version), FLibraryFileName }));

    // The handle changes owner only after the last check; earlier, a throw would leave it to
    // nobody, and with two owners it would be closed twice.
    FHandle = guard.Release();
}

TVelmoraCompiledLanguageLibrary::~TVelmoraCompiledLanguageLibrary()
{
    if (FHandle != nullptr)
        dlclose(FHandle);
}

// The library is asked on each call and nothing is cached. A count of 0 is an error, not an empty
// list.
int TVelmoraCompiledLanguageLibrary::LanguageCount() const
{
    const int32_t count = FLanguageCount();
    if (count < 1 || count > MaxLanguageCount)
        throw EVelmoraLanguageLibraryError(FormatMessage("Invalid compiled language count: %s", { std::to_string(count) }));
    return count;
}

std::string TVelmoraCompiledLanguageLibrary::ReadLanguageField(int language, int field) const
{
    // The lambda fixes the indexes and leaves buffer and capacity open, so ReadLibraryText can
    // make both of its calls through the same function.
    return ReadLibraryText([&](char16_t* buffer, int32_t capacity) { return FLanguageField(language, field, buffer, capacity); });
}

std::string TVelmoraCompiledLanguageLibrary::ReadLanguageMessageField(int language, int message, int part) const
{
    return ReadLibraryText(
        [&](char16_t* buffer, int32_t capacity) { return FLanguageMessageField(language, message, part, buffer, capacity); });
}

std::string TVelmoraCompiledLanguageLibrary::ReadUiMapField(int index, int part) const
{
    return ReadLibraryText([&](char16_t* buffer, int32_t capacity) { return FUiMapField(index, part, buffer, capacity); });
}

// Both outputs are filled in place. If a read throws halfway, the fields and messages copied so
// far remain, so a caller should drop both objects after an exception.
void TVelmoraCompiledLanguageLibrary::PopulateLanguage(int index, TVelmoraTextTable& target, TVelmoraCompiledLanguageInfo& info) const
{
    if (index < 0 || index >= LanguageCount())
        throw EArgumentOutOfRangeException("Invalid language index");
    // The numbers 0 to 4 are passed to the library to select a field, so they belong to its
    // interface and cannot be renumbered on this side alone.
    info.Tag = ReadLanguageField(index, 0);
    info.Name = ReadLanguageField(index, 1);
    info.NativeName = ReadLanguageField(index, 2);
    info.FallbackTag = ReadLanguageField(index, 3);
    info.Direction = ReadLanguageField(index, 4);

    const int32_t count = FLanguageMessageCount(index);
    if (count < 1 || count > MaxTableCount)
        throw EVelmoraLanguageLibraryError(
            FormatMessage("Invalid message count for language %s: %s", { std::to_string(index), std::to_string(count) }));
    for (int32_t i = 0; i < count; ++i) {
        std::string key = ReadLanguageMessageField(index, i, 0);
        // The text is read before the table is touched, so a failing read adds no entry for its
        // key. Of two rows with the same key the later one wins.
        target.insert_or_assign(std::move(key), ReadLanguageMessageField(index, i, 1));
    }
}

void TVelmoraCompiledLanguageLibrary::PopulateUiMap(TVelmoraTextTable& target) const
{
    const int32_t count = FUiMapCount();
    if (count < 1 || count > MaxTableCount)
        throw EVelmoraLanguageLibraryError(FormatMessage("Invalid compiled UI-map count: %s", { std::to_string(count) }));
    for (int32_t i = 0; i < count; ++i) {
        std::string path = ReadUiMapField(i, 0);
        target.insert_or_assign(std::move(path), ReadUiMapField(i, 1));
    }
}

std::string DefaultResourceLibraryFileName()
{
    return FileNameFromEnvironment("VELMORA_RESOURCE_LIBRARY", ResourceLibraryName);
}

bool TryReadLibraryResource(const std::string& name, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (Trim(name).empty())
        return false;
    try {
        // dlopen() counts references, so calls running at the same time each hold their own, and
        // the guard's dlclose() gives back just one.
        void* handle = LoadModule(DefaultResourceLibraryFileName());
        if (handle == nullptr)
            return false;
        TModuleGuard guard(handle);

        using TVersionFunction = int32_t (*)();
        using TSizeFunction = int64_t (*)(const char16_t*);
        using TReadFunction = int64_t (*)(const char16_t*, void*, int64_t);
        const auto version = reinterpret_cast<TVersionFunction>(dlsym(handle, "VelmoraResourcesAbiVersion"));
        const auto size = reinterpret_cast<TSizeFunction>(dlsym(handle, "VelmoraResourceSize"));
        const auto read = reinterpret_cast<TReadFunction>(dlsym(handle, "VelmoraResourceRead"));
        // The null tests stand before version() because the operands are evaluated from left to
        // right; the call is reached only with all three exports present.
        if (version == nullptr || size == nullptr || read == nullptr || version() != 1)
            return false;

        const std::u16string wideName = Utf8ToUtf16(name);
        const int64_t length = size(wideName.c_str());
        // Tested before the resize, so a senseless length never turns into an allocation.
        if (length <= 0 || length > MaxResourceSize)
            return false;
        bytes.resize(static_cast<size_t>(length));
        if (read(wideName.c_str(), bytes.data(), length) != length) {
            // The failed read may already have written some bytes, and false promises an empty
            // vector.
            bytes.clear();
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return false;
    }
}

}
