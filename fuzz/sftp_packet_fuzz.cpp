// SFTP packet reader: the input is read field by field as a reply body is (each step's kind
// taken from the input itself). Attributes read must write and read back unchanged.
#include <cstddef>
#include <cstdint>

#include "core/sftp/sftp_wire.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace tidewell;
using namespace tidewell::sftp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PacketReader reader(fuzz::as_bytes(data, size));
    while (reader.ok() && reader.remaining() > 0) {
        const std::size_t before = reader.remaining();
        switch (reader.u8() % 4) {
            case 0:
                reader.u32();
                break;
            case 1:
                reader.u64();
                break;
            case 2: {
                const auto bytes = reader.string_view();
                fuzz::check(bytes.size() <= before, "a string fits in the packet");
                break;
            }
            default: {
                const SftpAttributes attrs = reader.attrs();
                if (!reader.ok()) {
                    break;
                }
                const auto packet = PacketWriter(sftp::FXP_ATTRS).attrs(attrs).finish();
                PacketReader back(std::span(packet).subspan(5));
                fuzz::check(back.attrs() == attrs && back.ok() && back.remaining() == 0,
                            "attributes survive a write and a read");
            }
        }
        fuzz::check(reader.remaining() < before || !reader.ok(), "every read takes input");
    }
    return 0;
}
