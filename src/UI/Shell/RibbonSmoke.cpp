#include "UI/Shell/RibbonSmoke.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "UI/Shell/SelfTestCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Velmora::UI {

void MakeRibbonSmokeAccount(Domain::TMailAccount& AAccount, Domain::TMailAccountSettings& ASettings)
{
    AAccount = {};
    AAccount.Id = Core::NewEntityId();
    AAccount.DisplayName = "Ribbon-Prüfkonto";
    AAccount.EmailAddress = std::string("ribbon-pruefkonto@") + SelfTestDomain;
    AAccount.Provider = "imap";
    AAccount.IsDefault = true;
    AAccount.IsEnabled = true;
    ASettings = {};
    ASettings.AccountId = AAccount.Id;
    ASettings.IncomingHost = std::string("imap.") + SelfTestDomain;
    ASettings.IncomingPort = 993;
    ASettings.IncomingSecurity = "tls";
    ASettings.IncomingUser = AAccount.EmailAddress;
    ASettings.OutgoingHost = std::string("smtp.") + SelfTestDomain;
    ASettings.OutgoingPort = 587;
    ASettings.OutgoingSecurity = "starttls";
    ASettings.OutgoingUser = AAccount.EmailAddress;
    ASettings.CredentialKey = "velmora-ribbon-smoke:" + AAccount.Id;
    ASettings.AuthMode = "password";
    ASettings.SyncDays = 30;
    ASettings.SyncLimit = 100;
}

Domain::TMailMessage MakeRibbonSmokeEmojiMessage(
    int AIndex, const Domain::TMailAccount& AAccount, const Core::TEntityId& AFolderId, Core::TDateTime ANow)
{
    Domain::TMailMessage message;
    message.Id = Core::NewEntityId();
    message.AccountId = AAccount.Id;
    message.FolderId = AFolderId;
    message.ConversationId = Core::NewEntityId();
    message.InternetMessageId = "<emoji-ribbon-smoke-" + std::to_string(AIndex) + "@" + SelfTestDomain + ">";
    // Rocket, then the flag of Germany (two regional indicators).
    message.FromName = "Emoji-Test \U0001F680 \U0001F1E9\U0001F1EA";
    message.FromAddress = std::string("emoji-test@") + SelfTestDomain;
    message.ToAddresses = AAccount.EmailAddress;
    char number[32];
    std::snprintf(number, sizeof number, "%d · ", AIndex + 1);
    // Collision, a family joined by zero-width joiners, party popper, smiling face.
    message.Subject = std::string(number)
        + "\U0001F4A5 Emoji-Sommerangebot \U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 \U0001F389 \U0001F60A";
    // Thumbs up with a skin tone, keycap number sign, heart on fire.
    message.Preview = "Unicode-Vorschau \U0001F44D\U0001F3FD #\uFE0F\u20E3 \u2764\uFE0F\u200D\U0001F525 als geparste Bildsequenzen.";
    message.BodyText = message.Preview;
    message.BodyKind = Domain::mbkPlainText;
    message.ReceivedUtc = ANow.AddMinutes(-AIndex);
    message.IsRead = false;
    message.Priority = AIndex % 3 == 0 ? Domain::mpHigh : AIndex % 3 == 1 ? Domain::mpNormal : Domain::mpLow;
    message.HasReminder = AIndex % 4 == 0;
    message.HasAttachments = AIndex % 2 == 0;
    message.SendState = Domain::mssNone;
    return message;
}

bool RibbonSmokeScopeIsChevrons(std::string_view AScope)
{
    return Core::AsciiLowerCase(Core::TrimCopy(AScope)) == "chevrons";
}

std::string RibbonSmokeStackError(bool AVisible, int AActiveCount, double AHeight, bool AOverlayVisible, bool AHostVisible)
{
    if (AVisible && AActiveCount == 4)
        return {};
    // One decimal with a point, whatever the program's locale.
    const long long tenths = std::llround(std::max(0.0, AHeight) * 10);
    return "The notification stack did not become visible (items=" + std::to_string(AActiveCount) + ", height="
        + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + ", overlay=" + (AOverlayVisible ? "True" : "False")
        + ", host=" + (AHostVisible ? "True" : "False") + ").";
}

std::string RibbonSmokeScreenshotName(std::string_view AStation)
{
    return "velmora-ribbon-" + std::string(AStation) + ".png";
}

}
