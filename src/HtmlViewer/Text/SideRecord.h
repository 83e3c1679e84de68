#pragma once

// The rarely set fields of a record that the layout makes by the hundred thousand (runs,
// paragraph fragments, layout tokens), held apart: a record without them points at one
// shared empty value, and copies of a record share its fields until one of them changes
// them.

#include <memory>

namespace HtmlViewer {

template <typename T> class TSharedSideRecord {
public:
    const T& Get() const { return FValue ? *FValue : Empty(); }
    // The record's own value, made (or split from the copies that share it) first.
    T& Mutable()
    {
        if (!FValue)
            FValue = std::make_shared<T>();
        else if (FValue.use_count() > 1)
            FValue = std::make_shared<T>(*FValue);
        return *FValue;
    }
    bool IsSet() const { return FValue != nullptr; }
    // Back to the shared empty value; copies that shared the record keep it.
    void Clear() { FValue.reset(); }

private:
    static const T& Empty()
    {
        static const T empty;
        return empty;
    }
    std::shared_ptr<T> FValue;
};

}
