#pragma once

// Fixed Japanese texts of import and onboarding that are not in the catalogs: they are shown as
// they stand in both languages.

namespace tavelo::iotext {

// Row messages of a roster check; a name or value goes between the two halves.
inline constexpr char kEmptyName[] = "名前が空です";
inline constexpr char kDuplicateNameBefore[] = "名前「";
inline constexpr char kDuplicateNameAfter[] = "」が重複しています";
inline constexpr char kBadTypeBefore[]
    = "type は \"person\" か \"department\" で指定してください（現在: \"";
inline constexpr char kBadTypeAfter[] = "\"）";
inline constexpr char kMissingParentBefore[] = "親ノード「";
inline constexpr char kMissingParentAfter[] = "」が見つかりません";
inline constexpr char kParentCycleBefore[] = "親ノードの参照が循環しています（";
inline constexpr char kParentCycleAfter[] = "）";

// Template picker.
inline constexpr char kCategoryAll[] = "すべて";
inline constexpr char kCategoryStartup[] = "スタートアップ";
inline constexpr char kCategorySmb[] = "中小企業";
inline constexpr char kCategoryFunctional[] = "機能別";
inline constexpr char kCategoryEnterprise[] = "大企業";
inline constexpr char kCategoryCustom[] = "カスタム";
inline constexpr char kNameSpanOpen[] = "（";
inline constexpr char kNameSpanClose[] = "）";
inline constexpr char kCompanySuffix[] = "株式会社";
inline constexpr char kPickerTitle[] = "テンプレートから始める";
inline constexpr char kPickerDescription[]
    = "組織の規模に合ったテンプレートを選んで、すぐに編集を始められます";
inline constexpr char kPickerLoading[] = "読み込み中...";
inline constexpr char kPickerSelectedSuffix[] = "を選択中";
inline constexpr char kPickerNameLabel[] = "組織名（あとから変更可）";
inline constexpr char kPickerCancel[] = "キャンセル";
inline constexpr char kPickerApply[] = "この構成で始める";
inline constexpr char kPickerApplying[] = "適用中...";
inline constexpr char kPickerLoadFailed[] = "テンプレートの読み込みに失敗しました";
inline constexpr char kPeopleSuffix[] = "名";
inline constexpr char kLevelsSuffix[] = "階層";

inline constexpr char kSampleOrganizationName[] = "サンプル株式会社";

} // namespace tavelo::iotext
