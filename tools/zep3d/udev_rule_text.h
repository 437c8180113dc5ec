// SPDX-License-Identifier: LGPL-2.1-or-later
// The udev rule for real boards, made from the rule template the project ships
// (70-zep3d.rules.in, compiled into the tool) and the boards' USB ids.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zep3d::tool {

struct UsbIds {
    std::string vendor;                            // four lower-case hexadecimal digits
    std::optional<std::string> primaryProduct;     // boards of the primary interface class
    std::optional<std::string> singlePairProduct;  // boards of the single-pair class
    // A group whose members may use the boards too, without a seat (a service's user).
    std::optional<std::string> group;
};

// The name as the rule writes it, or nothing when `text` is not a plain group name (a lower-case
// letter or underscore, then up to 31 lower-case letters, digits, underscores or hyphens).
std::optional<std::string> ParseGroupName(std::string_view text);

// The id as the rule compares it (four lower-case hexadecimal digits, as sysfs shows it), or
// nothing when `text` is not exactly four hexadecimal digits.
std::optional<std::string> ParseUsbId(std::string_view text);

// The template shipped with the tool.
std::string_view UdevRuleTemplate();

// The rule: the template with the ids filled in. Lines starting with "##" (notes on the
// template) are left out, and so is every paragraph (lines between blank lines) that names the
// product id of a class not given. With a group, each board's node is given to that group with
// mode 0660 besides the seat's access.
std::string RenderUdevRule(std::string_view ruleTemplate, const UsbIds& ids);

}  // namespace zep3d::tool
