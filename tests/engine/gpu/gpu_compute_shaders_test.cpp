/*
 * Checks the engine's SPIR-V compute shaders, and the host structs pushed to them, by reading the
 * modules' words, without creating a Vulkan device. SpirvModule walks the words once in its
 * constructor and files names, decorations, types and constants by result id; the interface tests
 * then follow those ids from a variable to its pointer type to its block. catalogue() states the
 * interface expected of each shader, in id order, and both the engine's table and the parsed
 * modules are held against it. A change to a shader's bindings, push block or host struct
 * therefore needs the same change in its row.
 */
#include "engine/gpu/compute_shaders.h"
#include "engine/gpu/shader_constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using ox::u32;
using ox::tovra::ComputeShader;

// A small reader of the SPIR-V facts the programs rely on: header, entry
// point, work-group size, descriptor bindings and the push-constant block.
struct SpirvModule {
    // Stays false after an early return, when the containers may already hold part of the module,
    // so a test has to assert it before trusting the rest.
    bool wellFormed = false; // header sound and the instructions fill the words exactly
    u32 version = 0;
    u32 bound = 0;
    std::vector<u32> capabilities;
    std::vector<std::string> extensions;
    std::vector<std::string> extInstImports;
    // Both start at all ones because 0 is a real value, logical addressing for one, and a module
    // that lacks the instruction must not pass for it.
    u32 addressing = ~0u, memoryModel = ~0u;
    struct Entry {
        u32 model, id;
        std::string name;
    };
    std::vector<Entry> entries;
    std::map<u32, std::vector<u32>> localSize; // execution mode LocalSize per entry id
    std::map<u32, std::string> names;
    std::map<std::pair<u32, u32>, std::string> memberNames;
    // Keyed by target id, then decoration number, with the operands as the value. A decoration
    // without operands is stored as an empty list, so its presence is told by the key.
    std::map<u32, std::map<u32, std::vector<u32>>> decorations;
    std::map<std::pair<u32, u32>, std::map<u32, std::vector<u32>>> memberDecorations;
    std::map<u32, std::pair<u32, std::vector<u32>>> defs; // result id -> opcode, operands after the result id
    struct Variable {
        u32 id, pointerType, storageClass;
    };
    std::vector<Variable> variables;

    // SPIR-V packs strings four characters to a word, lowest byte first, and ends them with a zero
    // byte: "main" is 0x6e69616d followed by 0. Stopping at that zero also keeps the interface ids
    // that follow an entry point's name out of the string, while n bounds the read if no zero
    // comes.
    static std::string literal(const u32* w, size_t n)
    {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            for (int b = 0; b < 4; ++b) {
                const char c = char((w[i] >> (8 * b)) & 0xffu);
                if (c == 0)
                    return s;
                s += c;
            }
        return s;
    }

    explicit SpirvModule(std::span<const u32> words)
    {
        // The header is five words: magic number, version, generator, id bound and a reserved
        // zero. Words are compared in host order, so a module of the other byte order is refused
        // here.
        if (words.size() < 5 || words[0] != 0x07230203u || words[4] != 0)
            return;
        version = words[1];
        bound = words[3];
        size_t at = 5;
        while (at < words.size()) {
            // An instruction's first word holds its length in the high half, that word included,
            // and the opcode in the low half: 0x00020011 is two words of opcode 17, a capability
            // with one operand.
            const u32 count = words[at] >> 16, op = words[at] & 0xffffu;
            // A zero length would keep the loop in place for ever, and a length past the end would
            // read outside the span.
            if (count == 0 || at + count > words.size())
                return;
            const u32* a = &words[at + 1];
            const size_t n = count - 1;
            // The opcodes are 5 OpName, 6 OpMemberName, 10 OpExtension, 11 OpExtInstImport, 14
            // OpMemoryModel, 15 OpEntryPoint, 16 OpExecutionMode, 17 OpCapability, 59 OpVariable,
            // 71 OpDecorate and 72 OpMemberDecorate; types and constants have their own groups
            // below. Other instructions are stepped over by their length.
            switch (op) {
            case 5: names[a[0]] = literal(a + 1, n - 1); break;
            case 6: memberNames[{a[0], a[1]}] = literal(a + 2, n - 2); break;
            case 10: extensions.push_back(literal(a, n)); break;
            case 11: extInstImports.push_back(literal(a + 1, n - 1)); break;
            case 14: addressing = a[0], memoryModel = a[1]; break;
            case 15: entries.push_back({a[0], a[1], literal(a + 2, n - 2)}); break;
            case 16:
                // Execution mode 17 is LocalSize, whose operands are the three sizes.
                if (a[1] == 17)
                    localSize[a[0]] = {a + 2, a + n};
                break;
            case 17: capabilities.push_back(a[0]); break;
            // In order: integer, float, vector, array, runtime array, struct and pointer.
            case 21: case 22: case 23: case 28: case 29: case 30: case 32: // types: result id first
                defs[a[0]] = {op, {a + 1, a + n}};
                break;
            // Plain and composite constants, then their specialization forms. The type id is
            // dropped, so the first stored operand is the value of a scalar or the first part of a
            // composite.
            case 43: case 44: case 50: case 51: // constants: type, result id
                defs[a[1]] = {op, {a + 2, a + n}};
                break;
            case 59:
                // OpVariable lists the pointer type before the result id; the order is swapped
                // here to suit the fields of Variable.
                variables.push_back({a[1], a[0], a[2]});
                break;
            case 71: decorations[a[0]][a[1]] = {a + 2, a + n}; break;
            case 72: memberDecorations[{a[0], a[1]}][a[2]] = {a + 3, a + n}; break;
            default: break;
            }
            at += count;
        }
        wellFormed = at == words.size();
    }

    bool decorated(u32 id, u32 decoration) const
    {
        auto it = decorations.find(id);
        return it != decorations.end() && it->second.count(decoration) != 0;
    }
    // Gives the first operand only. The at calls throw if the id, the decoration or the operand is
    // absent, so use decorated first where absence is allowed.
    u32 decoration(u32 id, u32 d) const
    {
        return decorations.at(id).at(d).at(0);
    }
    u32 pointee(u32 pointerType) const
    {
        // A pointer type's stored operands are its storage class and then the type it points to.
        return defs.at(pointerType).second.at(1);
    }
    u32 memberCount(u32 structType) const
    {
        return u32(defs.at(structType).second.size());
    }
    // Bytes a type takes in an explicitly laid out block.
    u32 sizeOf(u32 type) const
    {
        const auto& [op, ops] = defs.at(type);
        switch (op) {
        // Scalars give their width in bits, so 32 becomes 4 bytes.
        case 21: case 22: return ops.at(0) / 8;
        case 23: return ops.at(1) * sizeOf(ops.at(0));
        // An array's length is the id of a constant, not a number, so it is looked up before being
        // multiplied by the ArrayStride decoration, 6. Sixteen elements at a stride of 4 give 64
        // bytes.
        case 28: return defs.at(ops.at(1)).second.at(0) * decoration(type, 6);
        // The size is the furthest end of a member, its Offset decoration (35) plus its own size,
        // without padding after it. A block whose last member sits at 12 and takes 4 bytes is 16
        // bytes long.
        case 30: {
            u32 end = 0;
            for (u32 m = 0; m < ops.size(); ++m)
                end = std::max(end, memberDecorations.at({type, m}).at(35).at(0) + sizeOf(ops[m]));
            return end;
        }
        // Types not handled above count as nothing, among them runtime arrays, so a block ending
        // in one gets the size of its fixed part.
        default: return 0;
        }
    }
    std::vector<u32> memberOffsets(u32 structType) const
    {
        std::vector<u32> offsets;
        for (u32 m = 0; m < memberCount(structType); ++m)
            offsets.push_back(memberDecorations.at({structType, m}).at(35).at(0));
        return offsets;
    }
};

// 'S' a storage buffer, 'U' a uniform block, by binding number.
struct CatalogueRow {
    ComputeShader id;
    const char* getter;
    // One letter per binding, the position being the binding number; the string has to be as long
    // as bindingNames.
    const char* bindings;
    std::vector<std::string> bindingNames;
    u32 pushBytes;
    std::vector<u32> pushOffsets; // of the block's top-level members
    size_t hostBlockSize;         // the host's struct for the block
    // True if the module must declare both the float atomic extension and its capability; false
    // means that it may declare neither.
    bool floatAtomics;
};

// Rows must follow the numeric order of ComputeShader, because the table test pairs row i with
// shader i. The names are the shaders' own and are compared letter by letter, so a spelling such
// as bufIlluminacesR has to stay as the shader has it.
std::vector<CatalogueRow> catalogue()
{
    using namespace ox::tovra;
    const std::vector<std::string> lum = {"bufLuminances0", "bufLuminances1", "bufLuminances2", "bufLuminances3",
                                          "bufLuminances4", "bufLuminances5", "bufLuminances6", "bufLuminances7"};
    const std::vector<std::string> ill = {"bufIlluminances0", "bufIlluminances1", "bufIlluminances2",
                                          "bufIlluminances3", "bufIlluminances4", "bufIlluminances5",
                                          "bufIlluminances6", "bufIlluminances7", "bufNumSamplesDone1x1"};
    // The first list is taken by value and extended, which leaves ill unchanged for the three rows
    // that share it. Two names joined to its nine give the eleven bindings of the outlier shaders.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<std::string> splat = lum;
    splat.insert(splat.end(), {"bufNumSamplesDone1x1", "bufXYZ1x1", "bufSampleXYZandCoords", "indexesLuminance"});
    // The operator records fill the first 52 bytes: the one at 20 takes 32, which puts the
    // operator type at 52. The last member, at 88, takes 4 bytes and ends the block at 92.
    const std::vector<u32> region = {0, 8, 16, 20, 52, 56, 64, 72, 80, 88};
    // The same start as region, but the member at 64 is the last one and takes 4 bytes, which
    // makes 68.
    const std::vector<u32> image = {0, 8, 16, 20, 52, 56, 64};
    return {
        {ComputeShader::BasicSplat, "spirvBasicSplat", "SS", {"bufXYZ1x1", "bufSampleXYZandCoords"}, 16, {0, 8, 12},
         sizeof(SplatConstants), false},
        {ComputeShader::ProductionSplatExchange, "spirvProductionSplatExchange", "SSSSSSSSSSSS", splat, 16,
         {0, 8, 12}, sizeof(SplatConstants), false},
        {ComputeShader::ProductionSplatAtomic, "spirvProductionSplatAtomic", "SSSSSSSSSSSS", splat, 16, {0},
         sizeof(SplatConstants), true},
        {ComputeShader::ProgressiveFilter, "spirvProgressiveFilter", "SS", {"vRgb1x1", "vIterations1x1"}, 36,
         {0, 8, 16, 24, 32}, sizeof(ProgressiveFilterConstants), false},
        {ComputeShader::OutlierMerge, "spirvOutlierMerge", "SSSSSSSSSSS",
         join({"bufIlluminancesMerged", "bufOutliersMeasure"}, ill), 12, {0, 8}, sizeof(OutlierConstants), false},
        {ComputeShader::LuminanceHalves, "spirvLuminanceHalves", "SSSSSSSSSSSS",
         join({"bufIlluminacesR", "bufIlluminacesA", "bufIlluminacesB"}, ill), 16, {0, 8},
         sizeof(LuminanceHalvesConstants), false},
        {ComputeShader::OutlierMeasure, "spirvOutlierMeasure", "SSSSSSSSSSS",
         join({"bufIlluminancesMerged", "bufOutliersMeasure"}, ill), 12, {0, 8}, sizeof(OutlierConstants), false},
        {ComputeShader::Cam16Error, "spirvCam16Error", "SSS", {"bufError", "bufImageRgbA", "bufImageRgbB"}, 76,
         {0, 64, 72}, sizeof(Cam16ErrorConstants), false},
        {ComputeShader::OklabError, "spirvOklabError", "SSS", {"bufError", "bufImageRgbA", "bufImageRgbB"}, 12,
         {0, 8}, sizeof(OklabErrorConstants), false},
        {ComputeShader::KernelDownsample, "spirvKernelDownsample", "SSU", {"bufRgb1x1", "bufRGB2x2", "pWeights4x4"},
         8, {0}, sizeof(ResolveConstants), false},
        {ComputeShader::ClampCopy, "spirvClampCopy", "SS", {"bufRgb1x1", "bufRGB1x1_in"}, 8, {0},
         sizeof(ResolveConstants), false},
        {ComputeShader::TonemapPlain, "spirvTonemapPlain", "SS", {"bufRgb1x1", "bufXYZ1x1"}, 92, region,
         sizeof(RegionTonemapConstants), false},
        {ComputeShader::TonemapKernel, "spirvTonemapKernel", "SSSU",
         {"bufRgb1x1", "bufXYZ1x1", "bufMerged2x2", "pWeights4x4"}, 92, region, sizeof(RegionTonemapConstants),
         false},
        {ComputeShader::TonemapMerged, "spirvTonemapMerged", "SSS", {"bufRgb1x1", "bufXYZ1x1", "bufMerged2x2"}, 92,
         region, sizeof(RegionTonemapConstants), false},
        {ComputeShader::TonemapLuminance, "spirvTonemapLuminance", "SSS",
         {"bufRgb1x1", "bufXYZ1x1", "bufLuminances1x1"}, 92, region, sizeof(RegionTonemapConstants), false},
        {ComputeShader::TonemapMerged2x2, "spirvTonemapMerged2x2", "SSS", {"bufRGB2x2", "bufXYZ1x1", "bufMerged2x2"},
         68, image, sizeof(ImageTonemapConstants), false},
        {ComputeShader::TonemapMerged1x1, "spirvTonemapMerged1x1", "SSS",
         {"bufRGB1x1_out", "bufXYZ1x1", "bufMerged2x2"}, 68, image, sizeof(ImageTonemapConstants), false},
        {ComputeShader::ClearBuffer, "spirvClearBuffer", "S", {"bufferOut"}, 4, {0}, sizeof(ClearBufferConstants),
         false},
    };
}

TEST(GpuComputeShaders, TableListsEveryShaderOnceInIdOrder)
{
    const auto shaders = ox::tovra::computeShaders();
    const auto rows = catalogue();
    // Both sizes are asserted because the loop below indexes rows with the index of shaders.
    ASSERT_EQ(shaders.size(), ox::tovra::computeShaderCount);
    ASSERT_EQ(rows.size(), shaders.size());
    for (size_t i = 0; i < shaders.size(); ++i) {
        EXPECT_EQ(static_cast<u32>(shaders[i].id), i);
        EXPECT_EQ(shaders[i].id, rows[i].id);
        EXPECT_STREQ(shaders[i].name, rows[i].getter);
        // Addresses are compared, not contents: the lookup by id and the one by name have to
        // return the very object the table's getter gives.
        EXPECT_EQ(&shaders[i].code(), ox::tovra::computeShaderCode(shaders[i].id));
        EXPECT_EQ(&shaders[i].code(), ox::tovra::computeShaderCode(std::string_view(shaders[i].name)));
    }
    // The named getters are the table's.
    EXPECT_EQ(&ox::tovra::spirvBasicSplat(), &shaders[0].code());
    EXPECT_EQ(&ox::tovra::spirvCam16Error(), ox::tovra::computeShaderCode(ComputeShader::Cam16Error));
    EXPECT_EQ(&ox::tovra::spirvClearBuffer(), ox::tovra::computeShaderCode("spirvClearBuffer"));
}

TEST(GpuComputeShaders, GettersInflateOnceAndKeepTheirCode)
{
    for (const auto& entry : ox::tovra::computeShaders()) {
        SCOPED_TRACE(entry.name);
        const ox::tovra::SpirvCode& first = entry.code();
        // The bytes must stay in place as well as the object, since the words returned by
        // spirvWords point into them.
        const unsigned char* bytes = first.data();
        const ox::tovra::SpirvCode& second = entry.code();
        EXPECT_EQ(&first, &second);
        EXPECT_EQ(bytes, second.data());
        EXPECT_FALSE(first.empty());
    }
}

TEST(GpuComputeShaders, UnknownShadersAreRefused)
{
    // Near misses in case, prefix, trailing space and suffix show that a name has to match
    // exactly.
    for (const char* name : {"", "spirv", "spirvbasicsplat", "SpirvBasicSplat", "spirvBasicSplat ", "basic_splat",
                             "spvBasicSplat", "spirvClearBuffer2"})
        EXPECT_EQ(ox::tovra::computeShaderCode(std::string_view(name)), nullptr) << '"' << name << '"';
    // The count is the first value past the last id, and all ones is the largest, so both ends of
    // the invalid range are tried.
    EXPECT_EQ(ox::tovra::computeShaderCode(static_cast<ComputeShader>(ox::tovra::computeShaderCount)), nullptr);
    EXPECT_EQ(ox::tovra::computeShaderCode(static_cast<ComputeShader>(~0u)), nullptr);
}

TEST(GpuComputeShaders, WordsNeedWholeAlignedWords)
{
    EXPECT_TRUE(ox::tovra::spirvWords(ox::tovra::SpirvCode()).empty());
    const ox::tovra::SpirvCode& code = ox::tovra::spirvClampCopy();
    const auto words = ox::tovra::spirvWords(code);
    ASSERT_EQ(words.size() * 4, code.size());
    // The words are a view of the code's own bytes, so the code has to outlive them.
    EXPECT_EQ(static_cast<const void*>(words.data()), static_cast<const void*>(code.data()));
    // A copy is extended, because the getter's code is shared by the whole program. One extra byte
    // breaks the multiple of four, and the answer is an empty span, not one cut short.
    ox::tovra::SpirvCode odd = code;
    odd.push_back(0);
    EXPECT_TRUE(ox::tovra::spirvWords(odd).empty());
}

TEST(GpuComputeShaders, EveryShaderIsAComputeModuleWithTheDocumentedInterface)
{
    for (const CatalogueRow& row : catalogue()) {
        SCOPED_TRACE(row.getter);
        const auto words = ox::tovra::spirvWords(*ox::tovra::computeShaderCode(row.id));
        ASSERT_FALSE(words.empty());
        const SpirvModule m(words);
        ASSERT_TRUE(m.wellFormed);
        EXPECT_EQ(m.version, 0x00010000u); // SPIR-V 1.0
        EXPECT_GT(m.bound, 1u);

        // One compute entry point "main", logical addressing, GLSL 450 memory model.
        ASSERT_EQ(m.entries.size(), 1u);
        EXPECT_EQ(m.entries[0].model, 5u);
        EXPECT_EQ(m.entries[0].name, "main");
        EXPECT_EQ(m.addressing, 0u);
        EXPECT_EQ(m.memoryModel, 1u);
        EXPECT_EQ(m.extInstImports, std::vector<std::string>{"GLSL.std.450"});

        // The work-group size is specialised: execution mode 1 x 1 x 1, the
        // built-in a composite of specialization constants 0 and 1 (default 1)
        // and the constant 1.
        EXPECT_EQ(m.localSize.at(m.entries[0].id), (std::vector<u32>{1, 1, 1}));
        bool sized = false;
        // Searches for the id decorated BuiltIn (11) with the value WorkgroupSize (25). The sized
        // flag makes the test fail if no such id exists, as the loop alone would then check
        // nothing.
        for (const auto& [id, decos] : m.decorations) {
            auto builtIn = decos.find(11);
            if (builtIn == decos.end() || builtIn->second.at(0) != 25)
                continue;
            const auto& [op, parts] = m.defs.at(id);
            ASSERT_EQ(op, 51u);
            ASSERT_EQ(parts.size(), 3u);
            // Opcode 50 is a scalar specialization constant and decoration 1 its SpecId. Ids 0 and
            // 1 must stand for x and y in that order, since a pipeline sets the group size through
            // these numbers; z stays the plain constant 1.
            for (u32 axis = 0; axis < 2; ++axis) {
                const auto& constant = m.defs.at(parts[axis]);
                EXPECT_EQ(constant.first, 50u);
                EXPECT_EQ(constant.second.at(0), 1u);
                EXPECT_EQ(m.decoration(parts[axis], 1), axis);
            }
            EXPECT_EQ(m.defs.at(parts[2]).first, 43u);
            EXPECT_EQ(m.defs.at(parts[2]).second.at(0), 1u);
            sized = true;
        }
        EXPECT_TRUE(sized);

        // Descriptor bindings: set 0, numbered 0 .. n-1, storage or uniform
        // as listed, with their names.
        std::map<u32, std::pair<char, std::string>> bindings;
        const SpirvModule::Variable* push = nullptr;
        for (const auto& v : m.variables) {
            // Storage class 9 is PushConstant. The pointer must still be null here, so a second
            // push block fails the test; it refers to an element of m.variables and is valid as
            // long as m is.
            if (v.storageClass == 9) {
                EXPECT_EQ(push, nullptr);
                push = &v;
            }
            // Decoration 33 is Binding and 34 DescriptorSet. Variables without a binding, such as
            // the push block, are no descriptors and are left out.
            if (!m.decorated(v.id, 33))
                continue;
            EXPECT_EQ(m.decoration(v.id, 34), 0u);
            EXPECT_EQ(v.storageClass, 2u); // Uniform in SPIR-V 1.0, for both kinds
            const u32 block = m.pointee(v.pointerType);
            // In this version of SPIR-V the decoration on the struct tells the kinds apart:
            // BufferBlock (3) marks a storage buffer, Block (2) a uniform block. Any other struct
            // becomes '?', which no row contains.
            const char kind = m.decorated(block, 3) ? 'S' : m.decorated(block, 2) ? 'U' : '?';
            // emplace refuses a key it already holds, so two variables sharing one binding number
            // are caught here.
            EXPECT_TRUE(bindings.emplace(m.decoration(v.id, 33), std::make_pair(kind, m.names.at(v.id))).second);
        }
        std::string kinds;
        std::vector<std::string> names;
        u32 expected = 0;
        // The map runs in ascending order, so counting along finds gaps: bindings 0, 1 and 3 would
        // fail at the third.
        for (const auto& [binding, kindName] : bindings) {
            EXPECT_EQ(binding, expected++);
            kinds += kindName.first;
            names.push_back(kindName.second);
        }
        EXPECT_EQ(kinds, row.bindings);
        EXPECT_EQ(names, row.bindingNames);

        // The push block "ctes" of type "ConstantsBlock", laid out as the host's.
        ASSERT_NE(push, nullptr);
        const u32 block = m.pointee(push->pointerType);
        EXPECT_EQ(m.names.at(push->id), "ctes");
        EXPECT_EQ(m.names.at(block), "ConstantsBlock");
        EXPECT_EQ(m.memberOffsets(block), row.pushOffsets);
        EXPECT_EQ(m.sizeOf(block), row.pushBytes);
        // sizeof counts padding at the end of the host struct, so a struct that the compiler
        // rounds up would fail even with every offset right.
        EXPECT_EQ(row.hostBlockSize, row.pushBytes);

        // Float atomics only where the device must offer them.
        bool atomicFloat = false;
        // Capability 6033 is AtomicFloat32AddEXT.
        for (u32 c : m.capabilities)
            atomicFloat = atomicFloat || c == 6033;
        EXPECT_EQ(atomicFloat, row.floatAtomics);
        const bool extension =
            std::find(m.extensions.begin(), m.extensions.end(), "SPV_EXT_shader_atomic_float_add") != m.extensions.end();
        EXPECT_EQ(extension, row.floatAtomics);
    }
}

TEST(GpuComputeShaders, TonemapBlocksNameTheirMembers)
{
    // Nested operator records and the region fields, by name, at their offsets.
    const SpirvModule m(ox::tovra::spirvWords(ox::tovra::spirvTonemapKernel()));
    ASSERT_TRUE(m.wellFormed);
    u32 block = 0;
    for (const auto& v : m.variables)
        if (v.storageClass == 9)
            block = m.pointee(v.pointerType);
    // No SPIR-V id is 0, so 0 here means that the module has no push block.
    ASSERT_NE(block, 0u);
    const std::vector<std::string> expected = {"reinhard",  "falsecolor", "aces",        "filmicHable", "tmType",
                                               "sizeImage", "sizeRegion", "beginRegion", "endRegion",   "factor"};
    for (u32 i = 0; i < expected.size(); ++i)
        EXPECT_EQ(m.memberNames.at({block, i}), expected[i]);
    // A struct's stored operands are the type ids of its members, so index 3 gives the record type
    // of filmicHable.
    const u32 hable = m.defs.at(block).second.at(3);
    EXPECT_EQ(m.sizeOf(hable), 32u);
    EXPECT_EQ(m.memberNames.at({hable, 7}), "invWhite");
}

TEST(GpuShaderConstants, Cam16BlockCarriesTheViewingConditionsInOrder)
{
    const auto& v = ox::tovra::defaultViewingConditions;
    const ox::tovra::Cam16ErrorConstants c = ox::tovra::cam16ErrorConstants(640, 480, true);
    // Surround factor to achromatic white: entries 5 .. 17 of the record.
    const float* record = &v.whiteX;
    // The record is read as a run of floats starting at whiteX, so setupCam16[0] is entry 5 and
    // setupCam16[12] is entry 17. A field added, removed or moved before entry 17 shifts this
    // mapping.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(c.setupCam16[i], record[5 + i]) << i;
    // Fixed values at both ends tie the copied range to real quantities, as the loop compares by
    // position alone.
    EXPECT_EQ(c.setupCam16[0], 1.0f);
    EXPECT_NEAR(c.setupCam16[12], 35.941673f, 1e-4f);
    // Only 13 of the 16 floats carry data; the other three must be zero.
    for (int i = 13; i < 16; ++i)
        EXPECT_EQ(c.setupCam16[i], 0.0f);
    EXPECT_EQ(c.sizeImage[0], 640u);
    EXPECT_EQ(c.sizeImage[1], 480u);
    EXPECT_EQ(c.isErrorInitialized, 1u);

    // Two fields of a copy are changed to show that conditions passed by pointer replace the
    // defaults, and that these fields land at indices 2 and 12.
    ox::tovra::Cam16ViewingConditions other = v;
    other.achromaticWhite = 12.5f;
    other.surroundC = 0.59f;
    const ox::tovra::Cam16ErrorConstants d = ox::tovra::cam16ErrorConstants(1, 2, false, &other);
    EXPECT_EQ(d.setupCam16[2], 0.59f);
    EXPECT_EQ(d.setupCam16[12], 12.5f);
    EXPECT_EQ(d.isErrorInitialized, 0u);
}

TEST(GpuShaderConstants, TonemapHeadDefaultsToPlainReinhard)
{
    const ox::tovra::RegionTonemapConstants c;
    EXPECT_EQ(c.head.op, ox::tovra::TonemapConstantsHead::Reinhard);
    EXPECT_EQ(c.head.reinhardExposureBias, 1.0f);
    EXPECT_EQ(c.head.reinhardBurn, 1.0f);
    // The head is the first 56 bytes of the pushed block.
    unsigned char bytes[sizeof c];
    std::memcpy(bytes, &c, sizeof c);
    // Starting from all ones, op can only become 0 through the copy. Offset 52 is where the
    // shader's block has tmType, and 0 there selects Reinhard.
    u32 op = ~0u;
    std::memcpy(&op, bytes + 52, 4);
    EXPECT_EQ(op, 0u);
}

} // namespace
