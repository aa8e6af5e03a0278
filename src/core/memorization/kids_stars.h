#pragma once

class PreferenceStore;

// The stars the kids' page has given, kept under "kids_total_stars".
class KidsStars {
  public:
    static constexpr auto kKey = "kids_total_stars";

    explicit KidsStars(PreferenceStore *prefs = nullptr) : m_prefs(prefs) {}

    int total() const;
    void setTotal(int stars);

  private:
    PreferenceStore &prefs() const;
    PreferenceStore *m_prefs;
};
