#pragma once

// Gives the shell and the catalogue the support and du'a screens:
// "contact_us", "my_messages", "support_inbox", "dua_wall",
// "dua_moderation" and "dua_journal".
namespace CommunityScreens {
void install();
} // namespace CommunityScreens
