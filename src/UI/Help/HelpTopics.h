#pragma once

// The program's small local manual: a fixed list of help topics, each an HTML fragment
// with a title, a group and search phrases. The pages are written in German and in English:
// a German interface reads the German ones, every other language the English ones, as the
// help chat's packs do. The help dialog shows them; the help conversation reads them as its
// help sections.

#include <string>
#include <vector>

namespace Velmora::UI {

struct TVelmoraHelpTopic {
    std::string Id; // lower-case ASCII
    std::string GroupName; // localised
    std::string Title; // localised
    std::string BodyHtml; // the page without its title
    std::string Questions; // search phrases in the page's language, separated by ";"
};

// All topics in their fixed order; group and title in the current language.
std::vector<TVelmoraHelpTopic> BuiltInHelpTopics();
// The first topic whose id equals AId ignoring ASCII case.
bool TryGetHelpTopic(const std::string& AId, TVelmoraHelpTopic& ATopic);
// The whole page of a topic: the style sheet, the escaped title as heading, the body.
std::string HelpTopicHtml(const TVelmoraHelpTopic& ATopic);

}
