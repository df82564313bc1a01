/*
 * A shared set of fixed window texts, declared as inline QString constants so that every file
 * including this header uses one object of each and not a copy per translation unit. They cover
 * the app name and version, the untitled file name, the loading notice, the open and save dialogs,
 * the unsaved-changes confirmations and the crash screen with its report. The feedback dialog, for
 * one, takes the version it sends from appVersion.
 */
#pragma once

#include "core/appversion.h"

#include <QString>

// Fixed texts of the window that are the same in every language.
namespace tavelo::uitext {

inline const QString appName = QStringLiteral("tavelo");
// fromLatin1 reads kAppVersion byte by byte as Latin-1, so the version text is expected to be
// plain ASCII.
inline const QString appVersion = QString::fromLatin1(kAppVersion);
inline const QString untitledFileName = QStringLiteral("無題.org");
inline const QString loading = QStringLiteral("読み込み中...");
inline const QString aboutTitle = QStringLiteral("tave-lo について");

inline const QString openDialogTitle = QStringLiteral("組織図ファイルを開く");
inline const QString saveDialogTitle = QStringLiteral("組織図を保存");
inline const QString orgFilterName = QStringLiteral("組織図ファイル");

// This and openFileConfirm share their wording apart from the action they name; a change to one
// usually belongs in both.
inline const QString newFileConfirm
    = QStringLiteral("未保存の変更があります。新規作成すると変更が失われます。続けますか？");
inline const QString openFileConfirm
    = QStringLiteral("未保存の変更があります。ファイルを開くと変更が失われます。続けますか？");

// Crash screen.
inline const QString crashHeading = QStringLiteral("アプリがクラッシュしました");
// Each prefix ends in a colon and a space, so the code or message can be appended directly without
// another separator.
inline const QString crashCodePrefix = QStringLiteral("エラーコード: ");
inline const QString crashMessagePrefix = QStringLiteral("メッセージ: ");
inline const QString crashCommentLabel = QStringLiteral("何をしていたか教えてください（任意）");
inline const QString crashCommentPlaceholder
    = QStringLiteral("例: メンバーを削除しようとしたらクラッシュした");
// The text ends in the object particle を and only reads as a phrase with a verb after it, such as
// crashDetailsShow or crashDetailsHide.
inline const QString crashDetailsToggle = QStringLiteral("エラー詳細を");
inline const QString crashDetailsShow = QStringLiteral("表示する");
inline const QString crashDetailsHide = QStringLiteral("隠す");
inline const QString crashSend = QStringLiteral("クラッシュレポートを送信");
inline const QString crashCopyLog = QStringLiteral("ログをコピー");
inline const QString crashCopyLogTooltip = QStringLiteral("エラーログをコピー");
inline const QString crashCopied = QStringLiteral("コピー済み");
inline const QString crashRestart = QStringLiteral("再起動する");
inline const QString crashHome = QStringLiteral("ホームに戻る");
inline const QString crashSending = QStringLiteral("送信中...");
inline const QString crashSent = QStringLiteral("レポートを送信しました");
inline const QString crashSentThanks
    = QStringLiteral("ご協力ありがとうございます。開発チームが確認します。");
inline const QString crashSendFailed = QStringLiteral("送信に失敗しました");
inline const QString crashSendFailedHint
    = QStringLiteral("ログをコピーして開発者に共有いただくか、もう一度お試しください。");
inline const QString crashResend = QStringLiteral("再送信する");
// The crash report's title when the error has no message, and the body's message line.
inline const QString crashUntitled = QStringLiteral("Unhandled error");
inline const QString crashReportMessagePrefix = QStringLiteral("エラーメッセージ: ");

} // namespace tavelo::uitext
