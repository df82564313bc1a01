#pragma once

// Fixed texts of the assistant runner: the messages shown in the chat when a run fails, and
// what the assistant is told. They are part of the product's behaviour, not catalog entries.
namespace tavelo::assistant {

inline constexpr char kNoHome[] = "home dir not found";
inline constexpr char kNotInstalled[]
    = "Claude Code がインストールされていません。https://docs.anthropic.com/ja/docs/claude-code/"
      "setup からインストールしてください。";
inline constexpr char kNoPermission[] = "Claude Code の実行権限がありません。ターミナルで一度 "
                                        "`claude` を実行してから再試行してください。";
inline constexpr char kRefused[]
    = "Claude Code の実行が拒否されました。Claude Code を再インストールするか、ターミナルで一度 "
      "`claude` を実行してから再試行してください。";
inline constexpr char kStartFailedPrefix[] = "Claude Code の起動に失敗しました: ";
inline constexpr char kExitedPrefix[] = "Claude Code がエラーで終了しました (code: ";

inline constexpr char kSystemPrompt[]
    = "あなたはtavelo組織図アシスタントです。ユーザーと対話しながら組織図の骨格を一緒に設計・構築し"
      "てく"
      "ださい。【相談モード】「こんな組織を作りたい」→事業部制か職能制か・階層数・規模感などを聞き"
      "返しな"
      "がら設計する。【即時実行モード】「〇〇を追加して」など明確な指示はすぐtavelo "
      "MCPツールで実行する。実行後は変更内容を日本語で簡潔に報告。不明点があれば実行前に質問する（"
      "特に削"
      "除・大規模変更）。まずorg_get_"
      "treeで現状を確認してから提案・操作を行うこと。組織図と無関係な質問に"
      "は「組織図のお手伝いをしています」と返す。";

inline constexpr char kAllowedTools[]
    = "mcp__tavelo__org_get_tree,mcp__tavelo__org_get_members,mcp__tavelo__org_add_member,"
      "mcp__tavelo__org_update_member,mcp__tavelo__org_delete_member,mcp__tavelo__org_move_member,"
      "mcp__tavelo__org_rename,mcp__tavelo__org_search";
// Claude Code's built-in tools, every one refused.
inline constexpr char kDisallowedTools[]
    = "Agent,Task,Bash,BashOutput,KillShell,Monitor,PowerShell,Read,Write,Edit,MultiEdit,Glob,Grep,"
      "LS,NotebookRead,NotebookEdit,WebFetch,WebSearch,Skill,SlashCommand,Workflow,TodoWrite,"
      "ListMcpResourcesTool,ReadMcpResourceTool,CronCreate,RemoteTrigger,ScheduleWakeup,"
      "EnterWorktree";

// The scratch document a run without a file works on: an empty bare document body.
inline constexpr char kScratchBody[]
    = R"({"version":1,"organizationName":"","members":[],"poolMembers":[],"levelNames":[]})";
inline constexpr char kScratchName[] = "tavelo_scratch.org";
inline constexpr char kConfigName[] = "tavelo_mcp_config.json";
inline constexpr char kServerName[] = "tavelo";

// What the chat shows for a run that counts as done without a reply, and for a stopped run.
inline constexpr char kOperationDone[] = "（操作を実行しました）";
inline constexpr char kUnknownError[] = "unknown error";
inline constexpr char kStopped[] = "stopped";

} // namespace tavelo::assistant
