#ifndef PELORFIN_H
#define PELORFIN_H
/*
 * Pelorfin — the seal library: signed seals from seals kept on USB keys, verification of seals
 * and signed seals (locally or through a seal server), certificate items, the seals on the key,
 * and the texts of the result codes.
 *
 * Contract for every CSS_* export
 * -------------------------------
 * - Plain C calling convention. Every export except CSS_InitVerifyAddress, CSS_GetErrorMsg and
 *   CSS_UK_GetErrorMsg returns an int32_t result code: 0 is success, failures are negative and
 *   listed in enum css_result below (texts from CSS_GetErrorMsg). CSS_GetSignInfo returns the
 *   number of bytes consumed (positive) on success.
 * - Text arguments are zero-terminated GBK strings. Byte buffers are a pointer plus an int32_t
 *   length. Every "int" of the interface is 32 bits wide.
 * - The caller owns every buffer. No export returns memory for the caller to free; everything
 *   the library allocates internally is released before the export returns.
 * - Size queries: CSS_GetCert (and the on-key reads) store the needed length when the buffer is
 *   null and return 0; when the buffer is too small they store the needed length and return
 *   CSS_ERR_NO_MEMORY (-3). CSS_SignData with a null output stores sizeof(SignedSeal) (49896).
 * - No exception or signal escapes an export: internal failures are mapped to a code.
 * - The library keeps process-wide state (the verify address, the server time, the signing
 *   context, the cached PIN) without locks: enter it from one thread at a time.
 * - Configuration: when loaded, the library reads "Pelorfin.ini" in the system directory (never
 *   in the current directory); only the first 511 bytes; keys (value: leading spaces skipped, up
 *   to CR, LF or end of data): "VERIFY_ADDR=", which becomes the verify address as is, and
 *   "TRUST_ANCHORS=", the PEM bundle of trust anchors for local checks (a relative name is taken
 *   in the system directory). It is read by the first export that uses it (the verify exports,
 *   CSS_SignData except its size query, CSS_VerifyStamp, CSS_InitVerifyAddress). A missing file
 *   or key is no failure; when the reading itself fails (no system directory can be found, for
 *   instance), those exports check nothing and answer their failure code (-17; CSS_VerifyStamp
 *   -34; CSS_InitVerifyAddress stores nothing) for the life of the process, rather than check
 *   without the configuration.
 * - What a local check (no verify address) proves. A seal (CSS_VerifyStamp, and the seal check
 *   of CSS_SignData) passes when its issuer signature is present and valid over the seal; a seal
 *   without one fails everywhere (-36). A signed seal (CSS_VerifyData*) passes when its
 *   signature covers data, signing time and seal; the seal inside passes the seal check; the
 *   signer's certificate is the one the signed seal carries and names the seal's owner as its
 *   subject (compared as names: order and spacing do not matter; a seal with an empty owner name
 *   matches no signer). Failures: -45 (signature or seal signature unreadable or missing), -47
 *   (digest differs), -46 (a signature does not verify, the signer is not the owner, or a
 *   certificate does not chain). Without TRUST_ANCHORS nothing tells a genuine seal issuer from
 *   a self-made one: whoever makes an issuer of their own can make seals and signers that pass.
 *   With it, the seal issuer's and the signer's certificates must also chain to a certificate of
 *   the bundle (validity dates are not checked, so old vouchers stay valid; -32 for a seal, -46
 *   for a signed seal); a named bundle that cannot be read, or holds no certificate, makes every
 *   local check fail. The bundle is read at each check.
 * - Pictures: CSS_VerifyDataEx and CSS_VerifyData2 draw the seal as valid only when the check
 *   passed; a failure, a rejection or a failed exchange with the seal server (-54, -55) draws it
 *   struck through.
 * - Message boxes: the library has no window system. It reports its message boxes (the seal
 *   server's rejection of a seal, titled "印章数据校验失败", or of a signed seal, titled
 *   "原文数据签名校验失败", with the server's message or "与服务器交互失败，确认印章服务器已经启动。";
 *   and "文字太多，无法放置" when a seal owner's name does not fit its seal picture) through one
 *   message sink. A host installs it by defining, in its own process, the C function
 *       int32_t pelorfin_message_sink(const char* text, const char* caption, uint32_t style);
 *   text and caption are zero-terminated GBK, style the Windows MB_* number (0x42030 for the
 *   rejections: warning icon, task-modal, top-most; 0 for the name box); the return value is not
 *   used. The library looks the name up among the process's global symbols (dlsym RTLD_DEFAULT)
 *   at every box: an executable must export it (link with -rdynamic or
 *   -Wl,--export-dynamic-symbol=pelorfin_message_sink), a shared library loaded with
 *   RTLD_GLOBAL exports it as a default-visibility symbol. Without it, each box is written to
 *   standard error as one line "<caption>: <text>" in UTF-8.
 * - Questions: the key's PIN (title "请输入密码", prompt "密码:", OK "确定", cancel "退出") and the
 *   deletion confirmation of CSS_UK_DelStamp ("确认删除?", caption "提示"). A host answers the PIN
 *   question by defining, the same way as the sink,
 *       int32_t pelorfin_pin_dialog(const char* title, const char* prompt, char* pin,
 *                                   int32_t capacity);
 *   (GBK texts; it writes the PIN, zero-terminated, at most capacity - 1 = 31 bytes, and returns
 *   1 for OK, 0 for cancel), and the confirmation through pelorfin_message_sink, which then gets
 *   style 0x24 (MB_YESNO | MB_ICONQUESTION) and must return 6 (IDYES) for Yes. Without a hook
 *   the library asks through the standard PIN-entry program ($VOUCHER_PINENTRY, else
 *   "pinentry", Assuan protocol); a program that cannot be started counts as cancel / No.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(PELORFIN_BUILDING)
#define PELORFIN_EXPORT __attribute__((visibility("default")))
#else
#define PELORFIN_EXPORT
#endif

/* Result codes. The texts (GBK) come from CSS_GetErrorMsg. */
enum css_result {
  CSS_OK = 0,                          /* 成功 */
  CSS_ERR_GENERAL = -1,                /* 出现错误 */
  CSS_ERR_CANCELLED = -2,              /* 用户已取消 */
  CSS_ERR_NO_MEMORY = -3,              /* 内存无法分配 (also: output buffer too small) */
  CSS_ERR_NO_KEY = -11,                /* 系统未发现有效的智能卡 */
  CSS_ERR_NO_DRIVER = -12,             /* 智能卡驱动未安装 */
  CSS_ERR_WRONG_PIN = -13,             /* 错误的智能卡登录PIN码 */
  CSS_ERR_NO_PRIVATE_KEY = -14,        /* 系统未发现有效的私钥 */
  CSS_ERR_NO_CERTIFICATE = -15,        /* 系统未发现有效的证书 */
  CSS_ERR_SEVERAL_KEYS = -16,          /* 存在多个智能卡 */
  CSS_ERR_KEY_UNKNOWN = -17,           /* 操作智能卡过程中出现未知错误 */
  CSS_ERR_NO_SEAL_ON_KEY = -18,        /* 智能卡中不存在印章 */
  CSS_ERR_CERT_EXPIRED = -19,          /* 证书已经过期或未开启，无法使用 (text only) */
  CSS_ERR_SEAL_EXPIRED = -31,          /* 印章已经过期或未开启，无法使用 */
  CSS_ERR_SEAL_ISSUER_SIGNATURE = -32, /* 印章的颁发者签名验证失败 */
  CSS_ERR_SEAL_MODIFIED = -33,         /* 印章数据被修改 */
  CSS_ERR_SEAL_FORMAT = -34,           /* 印章数据格式错误 */
  CSS_ERR_SEAL_ID = -35,               /* 印章编号不存在或错误 */
  CSS_ERR_SIGNATURE_FORMAT = -36,      /* 签名格式错误 */
  CSS_ERR_SIGNED_SEAL_FORMAT = -41,    /* 签章的格式错误 */
  CSS_ERR_DATA_SIGNATURE_FORMAT = -42, /* 签章中的原文签名格式错误 */
  CSS_ERR_DATA_SIGNATURE_INVALID = -43,/* 签章中的原文签名验证错误 (text only) */
  CSS_ERR_DATA_TAMPERED = -44,         /* 签章中的原文数据被篡改 (text only) */
  CSS_ERR_SEAL_SIGNATURE_FORMAT = -45, /* 签章中的签章签名格式错误 */
  CSS_ERR_SEAL_SIGNATURE_INVALID = -46,/* 签章中的签章签名验证错误 */
  CSS_ERR_SIGNED_SEAL_TAMPERED = -47,  /* 签章数据被篡改 */
  CSS_ERR_SERVER_ADDRESS = -51,        /* 印章服务器地址无效或未设置 */
  CSS_ERR_SERVER_BUSY = -52,           /* 印章服务器忙 (text only) */
  CSS_ERR_SERVER_REJECTED = -53,       /* 签名服务器验证失败 */
  CSS_ERR_SERVER_NOT_STARTED = -54,    /* 印章服务器未启动 */
  CSS_ERR_SERVER_CONNECTION = -55      /* 连接服务器过程出错 */
};

/*
 * SealRecord: a parsed seal, 33476 bytes, fields in this order without gaps (int32_t fields are
 * little-endian, texts are zero-terminated GBK inside fixed arrays).
 *
 * Picture kind 3 (the "three-block" form): picture_value and the first six picture_params slots
 * do not hold integers but a text handle and three (block handle, block length) pairs. A handle is
 * a small non-zero number naming a buffer owned by the library (0 = absent): the text buffer
 * holds up to 255 bytes, each block up to 1024. Parsing any seal empties those buffers and fills
 * them again, so a kind-3 record stays valid only until the next parse of any seal.
 */
typedef struct SealRecord {
  int32_t version;                 /* 3 wraps the picture part in an extra octet string */
  char seal_id[100];               /* at most 99 characters; the seal's name on the key */
  char seal_name[200];             /* at most 199 characters */
  char extra_text[16];             /* at most 15 characters; carried */
  int32_t time_display_flag;       /* the signing time is drawn only when 0 */
  int32_t picture_kind;            /* 3: three-block form of picture_value and picture_params */
  int32_t picture_flags;           /* 0x10: the drawing adds the owner's common name */
  int32_t picture_value;           /* kind 3: handle of the picture text; else an integer */
  unsigned char picture[16384];    /* encoded stamp image */
  int32_t picture_length;          /* bytes used in picture */
  int32_t picture_params[7];       /* kind 3: handle/length of blocks 1..3, slot 7 unused;
                                      else date box left, top, height, width and 3 integers */
  unsigned char extra_block[8192]; /* carried */
  int32_t extra_block_length;
  char owner_name[256];            /* certificate subject name text */
  int32_t owner_name_length;       /* bytes used in owner_name */
  char valid_from[24];             /* "YYYY-MM-DD HH:MM:SS" */
  char valid_to[24];
  char third_date[24];             /* carried */
  unsigned char issuer_signature[8192];
  int32_t issuer_signature_length; /* 0: no issuer signature */
} SealRecord;

/* SignedSeal: a parsed signed seal, 49896 bytes. */
typedef struct SignedSeal {
  int32_t version;                 /* 2 for signed seals made by CSS_SignData */
  SealRecord seal;
  char signing_time[24];           /* "YYYY-MM-DD HH:MM:SS" */
  unsigned char signer_certificate[8192];
  int32_t signer_certificate_length;
  unsigned char signature[8192];   /* detached PKCS#7 signature */
  int32_t signature_length;        /* 0: unsigned */
} SignedSeal;

/* Signing: signs data with the seal stampId from the key and writes the encoded signed seal to
 * out (at least 49896 bytes; *outLen is not read). With out == NULL only stores 49896 in *outLen
 * and returns 0. A non-empty verifyAddr replaces the verify address (see CSS_InitVerifyAddress).
 * reserved is not read. */
PELORFIN_EXPORT int32_t CSS_SignData(const char* data, int32_t dataLen, const char* stampId,
                                     const char* verifyAddr, const char* reserved,
                                     unsigned char* out, int32_t* outLen);

/* Verifies that signedSeal signs data (at the seal server when a verify address is stored,
 * else locally). */
PELORFIN_EXPORT int32_t CSS_VerifyData(const unsigned char* data, int32_t dataLen,
                                       const unsigned char* signedSeal, int32_t signedSealLen);

/* As CSS_VerifyData, and writes the seal picture (GIF) into image; *imageLen is its capacity on
 * entry and the picture length on return. A null image or imageLen returns -1. */
PELORFIN_EXPORT int32_t CSS_VerifyDataEx(const unsigned char* data, int32_t dataLen,
                                         const unsigned char* signedSeal, int32_t signedSealLen,
                                         unsigned char* image, int32_t* imageLen);

/* As CSS_VerifyDataEx with the caller's date box (left, top 0..999; right, bottom 1..1000,
 * else -1), font name and text colour. */
PELORFIN_EXPORT int32_t CSS_VerifyData2(const unsigned char* data, int32_t dataLen,
                                        const unsigned char* signedSeal, int32_t signedSealLen,
                                        unsigned char* image, int32_t* imageLen, int32_t left,
                                        int32_t top, int32_t right, int32_t bottom,
                                        const char* fontName, int32_t color);

/* Checks a seal (issuer signature locally, or at the seal server). */
PELORFIN_EXPORT int32_t CSS_VerifyStamp(const SealRecord* seal, const char* verifyAddr);

/* Reads no arguments and returns 0; callers may pass any arguments (C++ sees a variadic
 * function, C before C23 an unprototyped one). */
#ifdef __cplusplus
PELORFIN_EXPORT int32_t CSS_VerifyCert(...);
#else
PELORFIN_EXPORT int32_t CSS_VerifyCert();
#endif

/* Parses an encoded signed seal into *out (zeroed first). Returns the bytes consumed, or -41
 * (does not start as a signed seal) or -34 (malformed). A kind-3 seal inside points into the
 * library's picture buffers (see SealRecord). */
PELORFIN_EXPORT int32_t CSS_GetSignInfo(const unsigned char* signedSeal, int32_t signedSealLen,
                                        SignedSeal* out);

/* The signer certificate (DER) of a PKCS#7 signature, with the size-query rule. */
PELORFIN_EXPORT int32_t CSS_GetCert(const unsigned char* signature, int32_t signatureLen,
                                    unsigned char* cert, int32_t* certLen);

/* One item of a certificate (DER, PEM, PKCS#7 bundle or password-less PKCS#12) as GBK text:
 *   1 serial number, upper-case hex in groups of two bytes aligned to the last byte ("0A 1B2C")
 *   2 issuer common name (else organisation), at most 127 bytes
 *   3 subject common name (else organisation), at most 127 bytes
 *   4 start of validity "YYYYMMDDhhmmss" (UTC); needs *outLen >= 15 (else -3), sets it to 15
 *   5 end of validity, same form and room; *outLen is left as it was
 *   6 subject name as X.500 text, parts separated by ", ", at most 511 bytes
 * For 1, 2, 3 and 6 at most *outLen bytes are copied; *outLen is lowered to the text length plus
 * terminator when that is smaller (a smaller capacity copies no terminator). Other items write
 * nothing and return 0. An unreadable certificate or name returns -17; null out or outLen -1. */
PELORFIN_EXPORT int32_t CSS_GetCertItemInfo(const unsigned char* cert, int32_t certLen, char item,
                                            char* out, int32_t* outLen);

/* Stores the seal-server base address. A non-empty address without "/testCZ/" gets
 * "/Seal/testCZ/" appended; an empty one switches the verify exports to local checks. The store
 * holds 259 bytes: a longer address is not stored cut short; it is kept as an invalid address,
 * and every seal-server exchange then fails with -51 until a valid address is set. Only http://
 * and https:// addresses are used: with any other (file://, ...) every exchange fails with -51
 * and nothing is checked locally either. A null address counts as empty. */
PELORFIN_EXPORT void CSS_InitVerifyAddress(const char* address);

/* The text of a result code (GBK, at most 30 bytes plus terminator) into text (at least 31
 * bytes); the empty string for codes outside the table; nothing when text is NULL. */
PELORFIN_EXPORT void CSS_GetErrorMsg(int32_t code, char* text);
PELORFIN_EXPORT void CSS_UK_GetErrorMsg(int32_t code, char* text);

/* The seals on the key: connect, use, disconnect.
 * - CSS_UK_GetStamp and CSS_UK_GetAdditionalInfo follow the size-query rule above (null buffer:
 *   length only; short buffer: needed length and -3); the additional information is copied into
 *   the caller's buffer (no memory is handed out).
 * - CSS_UK_GetAllStampName writes the names, each followed by CR LF, zero-terminated, into names,
 *   which must hold 2048 bytes: a name that would make the text reach 2048 bytes ends the list.
 * - CSS_UK_ClearPinCache forgets the remembered PIN and deletes the PIN cache value kept for
 *   BJCA keys, so no later login uses it.
 * - Seal names are matched exactly. Writing or deleting a seal drops the library's cached copy
 *   of it. On HaiTai file keys a seal whose file id another stored name already uses, or that
 *   would grow the index beyond 1024 bytes, is refused with -17 before anything is written. */
PELORFIN_EXPORT int32_t CSS_UK_ConnectDev(int32_t* device);
PELORFIN_EXPORT int32_t CSS_UK_DisconnectDev(int32_t device);
PELORFIN_EXPORT int32_t CSS_UK_VerifyPin(int32_t device, const char* pin, int32_t* info);
PELORFIN_EXPORT int32_t CSS_UK_ClearPinCache(void);
PELORFIN_EXPORT int32_t CSS_UK_GetCertInfo(int32_t device, unsigned char* cert, int32_t* certLen,
                                           char unused);
PELORFIN_EXPORT int32_t CSS_UK_GetAllStampName(int32_t device, char* names, int32_t* count);
PELORFIN_EXPORT int32_t CSS_UK_GetStamp(int32_t device, const char* stampId, unsigned char* seal,
                                        int32_t* sealLen);
PELORFIN_EXPORT int32_t CSS_UK_AddStamp(int32_t device, const unsigned char* seal,
                                        int32_t sealLen);
PELORFIN_EXPORT int32_t CSS_UK_DelStamp(int32_t device, const char* stampId, int32_t confirm);
PELORFIN_EXPORT int32_t CSS_UK_SetAdditionalInfo(int32_t device, const unsigned char* data,
                                                 int32_t dataLen);
PELORFIN_EXPORT int32_t CSS_UK_GetAdditionalInfo(int32_t device, unsigned char* data,
                                                 int32_t* dataLen);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(SealRecord) == 33476, "SealRecord keeps its 32-bit layout");
static_assert(sizeof(SignedSeal) == 49896, "SignedSeal keeps its 32-bit layout");
#endif

#endif /* PELORFIN_H */
