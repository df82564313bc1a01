/*
 * Maps each ErrorKey to a fixed row holding its key name, shown code, developer message and user
 * message, and builds AppError values from that row. errorEntry finds a row by the enum's numeric
 * value, so the rows must stay in the enum's declaration order with none missing. An AppError
 * stores only its key, a composed developer message and a cause; its code and user text are looked
 * up again on each call. The two free functions fall back to the SYS_001 row when no error is
 * given.
 */
#include "apperror.h"

namespace tavelo {

namespace {
// clang-format off
const ErrorCodeEntry kErrorCodes[] = {
    {ErrorKey::ORG_001, "ORG_001", "ORG-001", "組織データの読み込みに失敗", "組織データを読み込めませんでした。ページを再読み込みしてください。"},
    {ErrorKey::ORG_002, "ORG_002", "ORG-002", "組織データの保存に失敗", "組織データの保存に失敗しました。しばらくしてから再度お試しください。"},
    {ErrorKey::ORG_003, "ORG_003", "ORG-003", "組織データのバリデーションエラー", "組織データの形式が正しくありません。データを確認してください。"},
    {ErrorKey::ORG_004, "ORG_004", "ORG-004", "組織データのパースに失敗", "ファイルの内容を解析できませんでした。ファイルが破損している可能性があります。"},
    {ErrorKey::API_001, "API_001", "API-001", "APIリクエストが不正", "リクエストの形式が正しくありません。"},
    {ErrorKey::API_002, "API_002", "API-002", "APIサーバーエラー", "サーバーでエラーが発生しました。しばらくしてから再度お試しください。"},
    {ErrorKey::API_003, "API_003", "API-003", "リソースが見つからない", "指定されたデータが見つかりません。"},
    {ErrorKey::API_004, "API_004", "API-004", "JSONパースエラー", "サーバーへの送信データが不正です。"},
    {ErrorKey::FILE_001, "FILE_001", "FILE-001", "ファイルの読み込みに失敗", "ファイルを読み込めませんでした。ファイルが存在するか確認してください。"},
    {ErrorKey::FILE_002, "FILE_002", "FILE-002", "ファイルの書き込みに失敗", "ファイルの保存に失敗しました。保存先にアクセスできるか確認してください。"},
    {ErrorKey::FILE_003, "FILE_003", "FILE-003", "ファイル形式が不正", "このファイル形式には対応していません。.org ファイルを選択してください。"},
    {ErrorKey::TMPL_001, "TMPL_001", "TMPL-001", "テンプレート一覧の取得に失敗", "テンプレートの読み込みに失敗しました。ビルトインテンプレートを表示します。"},
    {ErrorKey::TMPL_002, "TMPL_002", "TMPL-002", "テンプレートの取得に失敗", "テンプレートを読み込めませんでした。しばらくしてから再度お試しください。"},
    {ErrorKey::VER_001, "VER_001", "VER-001", "バージョンの読み込みに失敗", "バージョンデータを読み込めませんでした。"},
    {ErrorKey::VER_002, "VER_002", "VER-002", "バージョンの保存に失敗", "バージョンの保存に失敗しました。"},
    {ErrorKey::VER_003, "VER_003", "VER-003", "バージョンが見つからない", "指定されたバージョンが見つかりません。"},
    {ErrorKey::VER_004, "VER_004", "VER-004", "ドラフト以外は削除不可", "公開済みのバージョンは削除できません。ドラフトのみ削除可能です。"},
    {ErrorKey::VER_005, "VER_005", "VER-005", "バージョン名が未指定", "バージョン名を入力してください。"},
    {ErrorKey::SYS_001, "SYS_001", "SYS-001", "予期しないエラー", "予期しないエラーが発生しました。問題が続く場合はアプリを再起動してください。"},
    {ErrorKey::SYS_002, "SYS_002", "SYS-002", "Claude CLIが見つからない", "AI機能を利用するにはClaude Codeのインストールが必要です。"},
    {ErrorKey::SYS_003, "SYS_003", "SYS-003", "AI応答のパースに失敗", "AIからの応答を処理できませんでした。再度お試しください。"},
};
// clang-format on
} // namespace

// Returns the first row and writes the row count through `count`, which is written without a check
// and so must not be null.
const ErrorCodeEntry *errorCodes(int *count)
{
    *count = int(std::size(kErrorCodes));
    return kErrorCodes;
}

const ErrorCodeEntry &errorEntry(ErrorKey key)
{
    // The row's own key is not checked: FILE_001 has value 8 and reads row 8, which matches only
    // while the rows follow the enum order.
    return kErrorCodes[static_cast<int>(key)];
}

AppError::AppError(ErrorKey key, const QString &detail, const QString &cause)
    : m_key(key)
    , m_cause(cause)
{
    // With detail "a.org" the message becomes the table text followed by ": a.org"; an empty
    // detail leaves the table text alone, and the cause is never added to it.
    m_message = QString::fromUtf8(errorEntry(key).message);
    if (!detail.isEmpty())
        m_message += QStringLiteral(": ") + detail;
}

QString AppError::code() const
{
    return QString::fromLatin1(errorEntry(m_key).code);
}

QString AppError::userMessage() const
{
    return QString::fromUtf8(errorEntry(m_key).userMessage);
}

QString AppError::displayText() const
{
    // Built only from the code and the user text, so neither the detail nor the cause ever reaches
    // the message box.
    return QStringLiteral("[%1] %2").arg(code(), userMessage());
}

QString getErrorCode(const std::optional<AppError> &error)
{
    // An empty optional gives the code of a fresh SYS_001 error, matching getUserMessage below.
    return error ? error->code() : AppError(ErrorKey::SYS_001).code();
}

QString getUserMessage(const std::optional<AppError> &error)
{
    return error ? error->userMessage() : AppError(ErrorKey::SYS_001).userMessage();
}

} // namespace tavelo
