// Cost of stamping (CSS_SignData's flow, local seal check) with the signing context reused, of
// the first stamping of a process (cold: middleware search, certificate, login; the PIN is
// answered at once), and of the token's bare C_Sign over the same content in the same run.

#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <memory>
#include <string_view>

#include "seal/records/seal_codec.h"
#include "seal/signing/data_signing.h"
#include "seal/signing/signing_context.h"
#include "seal/verify/seal_check.h"
#include "testkit/keyrig/key_rig.h"

namespace {

using Clock = std::chrono::steady_clock;
using seal::signing::testing::Bytes;
using seal::signing::testing::KeyKind;
using seal::signing::testing::KeyRig;

struct Figures {
  double median_us, mean_us, min_us;
};

// The before hook runs outside the timed span, so resetting state between runs costs nothing in
// the samples; an empty hook is skipped.
Figures measure(int runs, const std::function<void()>& before, const std::function<void()>& run) {
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    if (before) before();
    const auto start = Clock::now();
    run();
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  double sum = 0;
  for (double s : samples) sum += s;
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], sum / samples.size(), samples.front()};
}

void print(const char* what, const Figures& f) {
  std::printf("%-48s min %9.1f us  median %9.1f us  mean %9.1f us\n", what, f.min_us, f.median_us, f.mean_us);
}

// Already-initialized and already-logged-in count as success, so the bare signer can start in a
// process whose module or token is already in that state.
void check(CK_RV rv, const char* what) {
  if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED && rv != CKR_USER_ALREADY_LOGGED_IN)
    throw std::runtime_error(std::string(what) + " failed");
}

// The token's bare RSA signature (C_SignInit + C_Sign, SHA-1 with PKCS#1 v1.5) over `content`.
struct BareSigner {
  CK_FUNCTION_LIST* p = nullptr;
  CK_SESSION_HANDLE session = 0;
  CK_OBJECT_HANDLE key = 0;

  // C_GetSlotList is called twice, first for the count of slots with a token and then to fill a
  // vector of that size.
  BareSigner(const std::string& module, const std::string& pin) {
    void* library = dlopen(module.c_str(), RTLD_NOW);
    auto get = reinterpret_cast<CK_C_GetFunctionList>(library ? dlsym(library, "C_GetFunctionList") : nullptr);
    if (!get || get(&p) != CKR_OK) throw std::runtime_error("no PKCS#11 module");
    check(p->C_Initialize(nullptr), "C_Initialize");
    CK_ULONG count = 0;
    check(p->C_GetSlotList(CK_TRUE, nullptr, &count), "C_GetSlotList");
    std::vector<CK_SLOT_ID> slots(count);
    check(p->C_GetSlotList(CK_TRUE, slots.data(), &count), "C_GetSlotList");
    for (CK_SLOT_ID slot : slots) {
      CK_TOKEN_INFO info{};
      // The session opens on the first slot whose token is initialized; if there is none, session
      // stays 0 and the login below throws through check.
      if (p->C_GetTokenInfo(slot, &info) != CKR_OK || !(info.flags & CKF_TOKEN_INITIALIZED)) continue;
      check(p->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session), "C_OpenSession");
      break;
    }
    // The PIN is copied because C_Login takes a non-const pointer.
    std::string text = pin;
    check(p->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(text.data()), text.size()), "C_Login");
    CK_OBJECT_CLASS private_class = CKO_PRIVATE_KEY;
    // The search matches on class alone and asks for one handle, so found is 0 or 1 and the first
    // private key the token lists is used.
    CK_ATTRIBUTE search{CKA_CLASS, &private_class, sizeof private_class};
    CK_ULONG found = 0;
    check(p->C_FindObjectsInit(session, &search, 1), "C_FindObjectsInit");
    check(p->C_FindObjects(session, &key, 1, &found), "C_FindObjects");
    p->C_FindObjectsFinal(session);
    if (found != 1) throw std::runtime_error("no private key");
  }
  void sign(const Bytes& content) {
    // With this mechanism the token hashes the content with SHA-1 itself before the RSA PKCS#1
    // v1.5 signature.
    CK_MECHANISM mechanism{CKM_SHA1_RSA_PKCS, nullptr, 0};
    check(p->C_SignInit(session, &mechanism, key), "C_SignInit");
    // 512 bytes holds a signature from keys up to 4096 bits; the signature is dropped, since only
    // its cost is wanted.
    CK_BYTE signature[512];
    CK_ULONG length = sizeof signature;
    check(p->C_Sign(session, const_cast<CK_BYTE*>(content.data()), content.size(), signature, &length), "C_Sign");
  }
};

}  // namespace

int main() {
  try {
    KeyRig rig(KeyKind::SoftHsmWatchData);
    // A seal record is made under BENCH-0001 and stored in the rig, so sign_data can find it by
    // that number.
    const Bytes seal = seal::signing::testing::make_seal_bytes(rig.pki(), "BENCH-0001");
    rig.put_stamp("BENCH-0001", seal);
    const std::string voucher(2048, 'V');
    const Bytes data(voucher.begin(), voucher.end());
    Bytes out;

    // Before each of the 20 cold runs the library is reset and the dialogs are armed with one PIN
    // answer, all outside the timed span.
    const Figures cold = measure(
        20,
        [&] {
          KeyRig::reset_library();
          seal::keys::set_key_dialogs(&rig.dialogs());
          rig.dialogs().pins = {rig.pin()};
        },
        [&] {
          if (seal::signing::sign_data(data, "BENCH-0001", nullptr, out) != 0) throw std::runtime_error("cold stamping failed");
        });
    const int warm_runs = 300;
    const Figures warm = measure(warm_runs, {}, [&] {
      if (seal::signing::sign_data(data, "BENCH-0001", nullptr, out) != 0) throw std::runtime_error("stamping failed");
    });
    // Each cold run should ask for the PIN once and the 300 warm runs never, so any count but 20
    // means the reused context asked again.
    if (rig.dialogs().pin_questions != 20) throw std::runtime_error("the reused context asked for the PIN");

    // The content a stamping signs: data, a signing time, the seal encoding.
    Bytes content = data;
    const std::string time = "2026-12-12 10:00:00";
    content.insert(content.end(), time.begin(), time.end());
    content.insert(content.end(), seal.begin(), seal.end());
    // Two parts of a stamping on their own: the local seal check and the provider's signature.
    auto record = std::make_unique<SealRecord>();
    // A negative result from parse_seal means the seal could not be read, and the bench stops.
    if (seal::records::parse_seal(seal, *record) < 0) throw std::runtime_error("seal unreadable");
    const Figures seal_check = measure(warm_runs, {}, [&] {
      if (seal::verify::check_seal(*record, nullptr, std::string_view("CN=x")) != 0) throw std::runtime_error("seal check failed");
    });
    int32_t capacity = 0;
    // capacity is handed to PrepareSigner and then passed unchanged to every Sign call below.
    seal::signing::signing_context().PrepareSigner(capacity, nullptr);
    Bytes signature;
    const Figures provider_sign = measure(warm_runs, {}, [&] {
      if (seal::signing::signing_context().Sign(content, capacity, signature) != 0) throw std::runtime_error("signature failed");
    });
    // The bare signer opens its own session on the same token with the rig's PIN, which is why
    // check tolerates an initialized module and a logged-in user.
    BareSigner bare(testkit::SoftHsmToken::module_path().string(), rig.pin());
    const Figures bare_sign = measure(warm_runs, {}, [&] { bare.sign(content); });

    std::printf("stamping on SoftHSM2 (RSA 2048), %zu-byte voucher, %zu-byte seal, local seal check\n", data.size(),
                seal.size());
    print("first stamping of a process (cold, PIN at once)", cold);
    print("stamping with the signing context reused", warm);
    print("local seal check (once per seal and process)", seal_check);
    print("PKCS#7 signature through the provider", provider_sign);
    print("bare C_Sign of the same content", bare_sign);
    // Stamps per second is one million over the median in microseconds, e.g. 500 us gives 2000.
    std::printf("stamps per second (context reused, median): %.0f\n", 1e6 / warm.median_us);
    // The target is met when the reused stamping's median is at most 1.5 times the bare C_Sign
    // median.
    std::printf("reused stamping / bare C_Sign (median): %.2fx (target <= 1.5x: %s)\n",
                warm.median_us / bare_sign.median_us, warm.median_us <= 1.5 * bare_sign.median_us ? "met" : "MISSED");
    // The median is converted from microseconds to milliseconds; the target compares it with
    // 10,000 us.
    std::printf("cold first stamping (median): %.2f ms (target < 10 ms: %s)\n", cold.median_us / 1000,
                cold.median_us < 10'000 ? "met" : "MISSED");
    return 0;
  } catch (const std::exception& e) {
    // Every failure above throws, lands here and ends the bench with status 1.
    std::fprintf(stderr, "bench-keys-signing: %s\n", e.what());
    return 1;
  }
}
