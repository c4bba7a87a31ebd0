// lumo-scan's messages in one language for the length of a test, English again after it.
#pragma once

#include "cli/messages.h"

namespace lumo::testing {

class SpokenIn {
public:
    explicit SpokenIn(Language language) { chooseLanguage(language); }
    ~SpokenIn() { chooseLanguage(Language::English); }
    SpokenIn(const SpokenIn&) = delete;
    SpokenIn& operator=(const SpokenIn&) = delete;
};

}  // namespace lumo::testing
