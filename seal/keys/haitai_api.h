#pragma once
// Call forms of the HaiTai key file-and-container library, as the seal library calls them.
// The library is loaded by name at run time (see middleware_discovery.h); these types give the
// bound entry points their shape. Every entry point returns 0 on success, otherwise a vendor
// code (0x88000038: the file already exists). Handles are the library's own device handles.
//
// Texts are zero-terminated ANSI (GBK); sizes are 32-bit byte counts.

#include <cstdint>

extern "C" {

using HsHandle = void*;
using HsResult = uint32_t;

// Device state flag reported by HSGetDevState when a key is in the reader.
inline constexpr uint32_t kHsKeyPresent = 0x20;
// HSCreateFile / HSDeleteFile answer when the file already exists.
inline constexpr HsResult kHsFileExists = 0x88000038u;

// The seven-word file attribute block handed to HSCreateFile by value: word 0 the file id,
// words 1 to 3 zero, word 4 the file size in bytes, words 5 and 6 left zero by the library.
struct HsFileAttributes {
  uint32_t words[7];
};

// Null buffer: *size receives the bytes needed. With a buffer of *size bytes: the reader names,
// each zero-terminated, the list ended by an empty name; *count the number of readers.
using HSListReaders_t = HsResult(char* buffer, uint32_t* size, uint32_t* count);
using HSGetDevState_t = HsResult(const char* reader, uint32_t* state);
using HSConnectDev_t = HsResult(const char* reader, HsHandle* device);
using HSDisconnectDev_t = HsResult(HsHandle device);
using HSBeginTransaction_t = HsResult(HsHandle device);
using HSEndTransaction_t = HsResult(HsHandle device);
// serial: a 32-byte buffer (the library writes at most 31 bytes and a terminating zero).
using HSGetSerial_t = HsResult(HsHandle device, char* serial);
using HSGetContainerNum_t = HsResult(HsHandle device, uint32_t* count);
// name: a buffer of *length bytes (128 in the seal library); *length becomes the name length.
using HSGetContainerName_t = HsResult(HsHandle device, uint32_t index, char* name,
                                      uint32_t* length, uint32_t* flags);
// certificate: buffer of *length bytes; key_spec 1 (exchange) or 2 (signature).
using HSReadCert_t = HsResult(HsHandle device, uint32_t index, uint32_t key_spec,
                              uint8_t* certificate, uint32_t* length);
using HSCreateFile_t = HsResult(HsHandle device, HsFileAttributes attributes);
using HSWriteFile_t = HsResult(HsHandle device, uint32_t file_id, uint32_t offset,
                               const uint8_t* data, uint32_t length);
// *length: in the bytes wanted, out the bytes read (fewer at the end of the file).
using HSReadFile_t = HsResult(HsHandle device, uint32_t file_id, uint32_t offset,
                              uint8_t* buffer, uint32_t* length);
using HSDeleteFile_t = HsResult(HsHandle device, uint32_t file_id);
using HSGetFileSize_t = HsResult(HsHandle device, uint32_t file_id, uint32_t* size);
// 0 when the file exists.
using HSHasFileExist_t = HsResult(HsHandle device, uint32_t file_id);
using HSGetFreeSize_t = HsResult(HsHandle device, uint32_t* free_bytes);
using HSClearPin_t = HsResult(HsHandle device);

}  // extern "C"
