#pragma once

#include "orgmember.h"

namespace tavelo {

namespace field {
inline constexpr std::string_view reading = "reading";
} // namespace field

// How a member's name is read, in kana (よみがな); empty when not known.
inline QString memberReading(const OrgMember &member)
{
    return member.text(field::reading);
}

} // namespace tavelo
