#pragma once

// A report as the elements see it: names elements under the name rule, keeps them unique
// and counts the change notifications.

#include "velReport/Objects/Model.h"

#include <set>
#include <string>

namespace velReportTest {

class ReportHostFake : public velReport::TvrElementHost {
public:
    void Changed() override { ++ChangeCount; }

    void RenameElement(velReport::TvrElement& AElement, const std::string& ANewName) override
    {
        ++RenameCount;
        if (ANewName == AElement.Name())
            return;
        if (!velReport::VrIsValidElementName(ANewName))
            throw velReport::EvrError("\"" + ANewName + "\" ist kein gültiger Name.");
        if (Names.count(ANewName) != 0)
            throw velReport::EvrError("Der Name \"" + ANewName + "\" ist schon vergeben.");
        Names.erase(AElement.Name());
        Names.insert(ANewName);
        AElement.AssignName(ANewName);
        Changed();
    }

    void Adopt(velReport::TvrElement& AElement, const std::string& AName)
    {
        Names.insert(AName);
        AElement.Attach(this, AName);
    }

    int ChangeCount = 0;
    int RenameCount = 0;
    std::set<std::string> Names;
};

}
