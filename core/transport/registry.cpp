/*
 * Finds transport formulas by slug, name or release keyword, and words the lists of choices for
 * messages. The rows come from registeredFormulas; rowsOf sorts them out by kind of bed, and
 * allFormulas joins the two groups into the list that the slug and name lookups walk, so a row is
 * found only if its beds value is bareAndArmour or surface. Release keywords come from a separate
 * table, releaseKeywords, whose entries lead to a row through their slug.
 */
#include "core/transport/registry.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace tallorn {

// The rows of the build's list (core/CMakeLists.txt), in its order; defined in the file the build
// makes from that list.
const std::vector<const FormulaInfo*>& registeredFormulas();

double tabulatedCritical(const FormulaInfo& formula, const Bed& /*bed*/, double /*slope*/) {
    return formula.criticalShields;
}

// A formula with an empty inputs list, such as mpm, gives false for every value.
bool reads(const FormulaInfo& formula, Input value) {
    return std::any_of(formula.inputs.begin(), formula.inputs.end(),
                       [value](const FormulaInput& input) { return input.value == value; });
}

namespace {

std::vector<const FormulaInfo*> rowsOf(Beds beds) {
    std::vector<const FormulaInfo*> rows;
    for (const FormulaInfo* f : registeredFormulas()) {
        if (f->beds == beds) {
            rows.push_back(f);
        }
    }
    return rows;
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        // std::tolower is undefined for negative values other than EOF, and a plain char above 127
        // may be negative, hence the cast to unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

const std::vector<const FormulaInfo*>& twoBedFormulas() {
    // Filled on the first call and kept, so the returned reference stays valid. That call reads
    // each row's beds, so it must not run before the rows are initialised.
    static const std::vector<const FormulaInfo*> rows = rowsOf(Beds::bareAndArmour);
    return rows;
}

const std::vector<const FormulaInfo*>& surfaceFormulas() {
    static const std::vector<const FormulaInfo*> rows = rowsOf(Beds::surface);
    return rows;
}

const std::vector<const FormulaInfo*>& allFormulas() {
    static const std::vector<const FormulaInfo*> rows = [] {
        // A copy, so that appending the surface rows leaves the list of twoBedFormulas unchanged.
        std::vector<const FormulaInfo*> all = twoBedFormulas();
        all.insert(all.end(), surfaceFormulas().begin(), surfaceFormulas().end());
        return all;
    }();
    return rows;
}

const ReleaseKeyword* findReleaseKeyword(const std::string& key) {
    // k must stay a reference, since the pointer returned is to the table's own entry.
    for (const ReleaseKeyword& k : releaseKeywords) {
        if (key == k.keyword) {
            return &k;
        }
    }
    return nullptr;
}

const FormulaInfo* findFormula(const std::string& key) {
    const ReleaseKeyword* keyword = findReleaseKeyword(key);
    // A known keyword still gives nullptr when no row has its slug.
    return keyword == nullptr ? nullptr : findFormulaBySlug(keyword->slug);
}

const char* releaseKeywordOf(const FormulaInfo& formula) {
    for (const ReleaseKeyword& k : releaseKeywords) {
        // Made a std::string so that the characters are compared, not two pointers.
        if (std::string(formula.slug) == k.slug) {
            return k.keyword;
        }
    }
    return nullptr;
}

bool flowDataCarries(const std::string& key, Input value) {
    const ReleaseKeyword* keyword = findReleaseKeyword(key);
    // An unknown key counts as carrying no extras, so every case below gives false.
    const ExtraValues extras = keyword == nullptr ? ExtraValues::none : keyword->extras;
    switch (value) {
    case Input::d30:
        return extras != ExtraValues::none;
    case Input::reposeAngle:
        return extras == ExtraValues::d30AndReposeAngle;
    case Input::dStarGrain:
        return extras == ExtraValues::d30AndDStarGrain;
    case Input::surfaceCurve:
        return false;
    }
    return false;
}

const FormulaInfo* findFormulaBySlug(const std::string& slug) {
    for (const FormulaInfo* f : allFormulas()) {
        if (slug == f->slug) {
            return f;
        }
    }
    return nullptr;
}

const FormulaInfo* findFormulaByName(const std::string& text) {
    const std::string wanted = lowerCase(text);
    for (const FormulaInfo* f : allFormulas()) {
        // The slug is compared as it stands with lower-case text, so a slug must itself be lower
        // case to match; "s&j" finds its row through the lowered name "S&J".
        if (wanted == f->slug || wanted == lowerCase(f->name)) {
            return f;
        }
    }
    return nullptr;
}

std::string listForSentence(const std::vector<std::string>& names, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            // With three names, i = 1 adds a comma and i = 2 adds last; with two, i = 1 already
            // adds last. An empty list gives empty text.
            text += i + 1 == names.size() ? last : ", ";
        }
        text += names[i];
    }
    return text;
}

std::string keywordChoices() {
    std::vector<std::string> keywords;
    keywords.reserve(releaseKeywords.size());
    for (const ReleaseKeyword& k : releaseKeywords) {
        keywords.emplace_back(k.keyword);
    }
    return listForSentence(keywords);
}

std::string slugChoices() {
    std::vector<std::string> slugs;
    slugs.reserve(allFormulas().size());
    for (const FormulaInfo* f : allFormulas()) {
        slugs.emplace_back(f->slug);
    }
    return listForSentence(slugs);
}

} // namespace tallorn
