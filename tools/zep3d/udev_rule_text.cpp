// SPDX-License-Identifier: LGPL-2.1-or-later
// Filling in the udev rule template.
#include "udev_rule_text.h"

#include <cctype>
#include <vector>

#include "udev_rule_template.h"  // generated: kUdevRuleTemplate

namespace zep3d::tool {
namespace {

// Turns a udev rule template into the rule for the given boards, one paragraph at a time.
// RenderUdevRule splits the template, drops each paragraph whose product id is missing, fills in
// the fields of the rest and joins them again. It inserts ids and group exactly as given; text
// returned by ParseUsbId and ParseGroupName holds no quote or line break that could break the
// rule's syntax.
constexpr std::string_view kVendorField = "@VENDOR_ID@";
constexpr std::string_view kPrimaryField = "@PRIMARY_PRODUCT_ID@";
constexpr std::string_view kSinglePairField = "@SINGLE_PAIR_PRODUCT_ID@";
constexpr std::string_view kSeatAccess = "TAG+=\"uaccess\"";

// The search resumes behind the inserted value, so a value that contains the field is not expanded
// again. The group replacement begins with kSeatAccess itself and would otherwise loop without
// end.
void ReplaceAll(std::string& text, std::string_view field, std::string_view value) {
    for (std::size_t at = text.find(field); at != std::string::npos;
         at = text.find(field, at + value.size()))
        text.replace(at, field.size(), value);
}

// The template's paragraphs, each with its lines (notes on the template left out).
std::vector<std::string> Paragraphs(std::string_view text) {
    // The last element is the paragraph being filled; starting with an empty one keeps back()
    // valid.
    std::vector<std::string> paragraphs(1);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline gives npos, and npos + 1 wraps to 0, which would read the
        // same line for ever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Tested before the blank-line case, so a note inside a paragraph does not split it.
        if (line.starts_with("##")) continue;
        if (line.empty()) {
            if (!paragraphs.back().empty()) paragraphs.emplace_back();
            continue;
        }
        paragraphs.back().append(line).push_back('\n');
    }
    if (paragraphs.back().empty()) paragraphs.pop_back();
    return paragraphs;
}

}  // namespace

std::optional<std::string> ParseUsbId(std::string_view text) {
    if (text.size() != 4) return std::nullopt;
    std::string id;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
        id.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return id;
}

std::optional<std::string> ParseGroupName(std::string_view text) {
    if (text.empty() || text.size() > 32) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || c == '_';
        const bool later = (c >= '0' && c <= '9') || c == '-';
        // Digits and hyphens count only from the second character: "d3" passes, "3d" does not.
        if (!letter && (i == 0 || !later)) return std::nullopt;
    }
    return std::string(text);
}

std::string_view UdevRuleTemplate() { return kUdevRuleTemplate; }

std::string RenderUdevRule(std::string_view ruleTemplate, const UsbIds& ids) {
    std::string rule;
    for (std::string paragraph : Paragraphs(ruleTemplate)) {
        const bool primary = paragraph.find(kPrimaryField) != std::string::npos;
        const bool singlePair = paragraph.find(kSinglePairField) != std::string::npos;
        // A paragraph naming both products needs both ids.
        if ((primary && !ids.primaryProduct) || (singlePair && !ids.singlePairProduct)) continue;
        ReplaceAll(paragraph, kVendorField, ids.vendor);
        if (ids.primaryProduct) ReplaceAll(paragraph, kPrimaryField, *ids.primaryProduct);
        if (ids.singlePairProduct) ReplaceAll(paragraph, kSinglePairField, *ids.singlePairProduct);
        if (ids.group) {
            ReplaceAll(paragraph, kSeatAccess,
                       std::string(kSeatAccess) + ", GROUP=\"" + *ids.group + "\", MODE=\"0660\"");
        }
        if (!rule.empty()) rule.push_back('\n');
        rule += paragraph;
    }
    return rule;
}

}  // namespace zep3d::tool
