// Matching senders against the contact photo index, without a window.

#include "UI/Mail/SenderAvatars.h"

#include <gtest/gtest.h>

#include <map>

namespace Velmora::UI::AvatarTesting {

namespace {

// Checks that sender addresses are brought into one comparable form and that the search yields a
// result for a message when its sender has a usable photo. The file check is handed in as a
// callback, so the tests count its calls and play missing or unreadable files without touching a
// disk. A message built here carries just the id and sender address the expectations refer to.
Domain::TMailMessage From(const std::string& AId, const std::string& AAddress)
{
    Domain::TMailMessage message;
    message.Id = AId;
    message.FromAddress = AAddress;
    return message;
}

}

TEST(SenderAvatarAddress, NamesBracketsAndMailtoNormaliseToOneAddress)
{
    // Surrounding space goes and letters become lower case. With several bracket pairs the last
    // one counts; in "> odd <" the closing bracket comes first, so there is no pair and the text
    // stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        { "  Erika Muster <Erika.Muster@Example.TEST> ", "erika.muster@example.test" },
        { "MAILTO: erika.muster@example.test", "erika.muster@example.test" },
        { "<a@b> \"x\" <Last@Example.test>", "last@example.test" },
        { "> odd <", "> odd <" },
        { "   ", "" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(NormalizeAvatarAddress(text), expected) << text;
}

TEST(SenderAvatarSearch, OneProbePerPhotoAndMissingFilesGiveNoAvatar)
{
    std::map<std::string, int> probes;
    // Returning false and throwing both have to end as "no avatar", without stopping the search
    // for the other senders. On success the probe supplies the readable path and a time stamp.
    TAvatarFileProbe probe = [&](const std::string& APath, std::string& AReadable, std::string& ATime) {
        ++probes[APath];
        if (APath == "/photos/missing.png")
            return false;
        if (APath == "/photos/broken.png")
            throw std::runtime_error("unreadable");
        AReadable = APath + ".view";
        ATime = "20261214094500123";
        return true;
    };
    const std::vector<Domain::TContactAvatar> index = {
        { "Erika <ERIKA@example.test>", "/photos/erika-old.png", "v0" },
        { "mailto:erika@example.test", " /photos/erika.png ", "v1" }, // the later entry wins
        { "gone@example.test", "/photos/missing.png", "v1" },
        { "broken@example.test", "/photos/broken.png", "v1" },
        { "nophoto@example.test", "  ", "v1" },
    };
    const std::vector<Domain::TMailMessage> messages = { From("m1", "erika@example.test"), From("m2", "gone@example.test"),
        From("m3", "Erika M. <erika@EXAMPLE.test>"), From("m4", "broken@example.test"), From("m5", "nophoto@example.test"),
        From("m6", "stranger@example.test") };
    const auto results = FindSenderAvatars(messages, index, probe, {});
    ASSERT_EQ(results.size(), 2u);
    // The version joins the index entry's "v1" and the probe's time stamp with a bar, so a change
    // in either one gives a different version.
    EXPECT_EQ(results[0], (TVelmoraSenderAvatarResult { "m1", "/photos/erika.png.view", "v1|20261214094500123" }));
    EXPECT_EQ(results[1], (TVelmoraSenderAvatarResult { "m3", "/photos/erika.png.view", "v1|20261214094500123" }));
    // Comparing the whole map also shows what was not probed: the overridden erika-old.png and the
    // blank path. m1 and m3 share a sender, yet the photo is probed once.
    EXPECT_EQ(probes, (std::map<std::string, int> { { "/photos/erika.png", 1 }, { "/photos/missing.png", 1 }, { "/photos/broken.png", 1 } }));

    // A loader told to stop hands back what it found so far.
    int asked = 0;
    // The callback answers true at the first question, so the search stops before it has a result.
    EXPECT_TRUE(FindSenderAvatars(messages, index, probe, [&] { return ++asked > 0; }).empty());
}

}
