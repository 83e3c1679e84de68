/*
 * Turns JSON text into an ordered value by handling the parser's events and building the tree as
 * they arrive. A stack of open containers tells where the next value belongs: key picks the
 * member, Put stores the value there, and Open and Close push and pop the stack. Names are found
 * by a linear scan while an object is small and through a hash index later, with the look-up steps
 * reported to CountScanWork. An event that returns false stops the parse, and the caller gets a
 * discarded value.
 */
#include "Core/OrderedJson.h"

#include "Core/ScanWork.h"

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_map>
#include <vector>

namespace Velmora::Core {

namespace {

using TJson = nlohmann::ordered_json;

// Builds the parsed value for nlohmann's SAX parser, with the DOM parser's rules (see
// ParseOrderedJson). Values nest at most AMaxDepth deep: deeper text is refused like text
// that is no JSON.
class TOrderedJsonBuilder : public nlohmann::json_sax<TJson> {
public:
    TOrderedJsonBuilder(TJson& ARoot, size_t AMaxDepth)
        : FRoot(ARoot)
        , FMaxDepth(AMaxDepth)
    {
    }

    bool null() override { return Put(nullptr) != nullptr; }
    bool boolean(bool AValue) override { return Put(AValue) != nullptr; }
    bool number_integer(number_integer_t AValue) override { return Put(AValue) != nullptr; }
    bool number_unsigned(number_unsigned_t AValue) override { return Put(AValue) != nullptr; }
    bool number_float(number_float_t AValue, const string_t&) override { return Put(AValue) != nullptr; }
    bool string(string_t& AValue) override { return Put(std::move(AValue)) != nullptr; }
    bool binary(binary_t& AValue) override { return Put(TJson::binary(std::move(AValue))) != nullptr; }

    bool start_object(std::size_t) override { return Open(TJson::object()); }
    bool start_array(std::size_t) override { return Open(TJson::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& AName) override
    {
        TOpen& open = FOpen.back();
        // The ordered map's own look-ups are linear; its vector is used directly.
        auto& members = static_cast<TJson::object_t::Container&>(open.Value->get_ref<TJson::object_t&>());
        CountScanWork(1);
        // Built once, when a name arrives and 16 members are already stored. From then on the
        // index is not empty, so its emptiness alone tells which look-up applies.
        if (open.Index.empty() && members.size() >= IndexedMembers) {
            for (size_t i = 0; i < members.size(); ++i)
                open.Index.emplace(members[i].first, i);
            CountScanWork(members.size());
        }
        if (!open.Index.empty()) {
            auto found = open.Index.find(AName);
            if (found != open.Index.end()) {
                // The next value overwrites the earlier one in place: {"a":1,"b":2,"a":3} ends as
                // a = 3, then b = 2.
                FMember = &members[found->second].second;
                return true;
            }
            // Must come before emplace_back: members.size() is still the new member's position,
            // and AName has not been moved away yet.
            open.Index.emplace(AName, members.size());
        } else {
            for (auto& member : members) {
                CountScanWork(1);
                if (member.first == AName) {
                    FMember = &member.second;
                    return true;
                }
            }
        }
        members.emplace_back(std::move(AName), nullptr);
        FMember = &members.back().second;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    static constexpr size_t IndexedMembers = 16;

    // Value points into the parent's storage. It stays valid because only the innermost open
    // container grows. Index holds positions, not pointers, since its own member vector
    // reallocates.
    struct TOpen {
        TJson* Value;
        std::unordered_map<std::string, size_t> Index;
    };

    // Places a value where the text stands: the root, the next element of the open
    // array or the member named last.
    template <typename TValue>
    TJson* Put(TValue&& AValue)
    {
        if (FOpen.empty()) {
            FRoot = TJson(std::forward<TValue>(AValue));
            return &FRoot;
        }
        TJson& parent = *FOpen.back().Value;
        if (parent.is_array()) {
            auto& elements = parent.get_ref<TJson::array_t&>();
            elements.emplace_back(std::forward<TValue>(AValue));
            return &elements.back();
        }
        *FMember = TJson(std::forward<TValue>(AValue));
        return FMember;
    }

    bool Open(TJson AValue)
    {
        // The root container counts as one level: with a limit of 1, [1] is accepted and [[1]]
        // refused.
        if (FOpen.size() >= FMaxDepth)
            return false;
        TJson* placed = Put(std::move(AValue));
        FOpen.push_back({placed, {}});
        return true;
    }

    bool Close()
    {
        FOpen.pop_back();
        return true;
    }

    TJson& FRoot;
    size_t FMaxDepth;
    std::vector<TOpen> FOpen;
    // Set by key and used by the next Put. A nested object changes it, but the parent's next value
    // is preceded by its own key.
    TJson* FMember = nullptr;
};

}

nlohmann::ordered_json ParseOrderedJson(std::string_view AText, size_t AMaxDepth)
{
    TJson result;
    TOrderedJsonBuilder builder(result, AMaxDepth);
    if (!TJson::sax_parse(AText.begin(), AText.end(), &builder))
        return TJson(TJson::value_t::discarded);
    return result;
}

}
