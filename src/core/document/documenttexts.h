#pragma once

// Fixed texts of the document model that are not in the catalogs: they stand as they are in
// both languages. The error table with its messages lives in apperror.cpp.

namespace tavelo {

// Developer messages of a refused file.
inline constexpr char kInvalidFileFormat[] = "無効なファイル形式です";
inline constexpr char kInvalidFileData[] = "ファイルのデータが正しくありません";
inline constexpr char kUnsupportedFileFormat[] = "サポートされていないファイル形式です";

// The window title's name of a document without a file.
inline constexpr char kUntitledName[] = "無題";

} // namespace tavelo
