#pragma once

// Gives the shell and the catalogue the support and du'a screens:
// "contact_us", "my_messages", "support_inbox", "dua_wall",
// "dua_moderation", "dua_journal" and "janazah".
namespace CommunityScreens {
void install();
} // namespace CommunityScreens
