#!/usr/bin/python3
"""Writes a tiny whisper model in ggml format for tests.

Hidden size 32, 2 heads, one layer each side. Random weights, except that the
decoder's final layer norm is pinned (weight 0, bias e0) so every logit equals
column 0 of the token embedding: the end-of-text token scores 40, the wanted
token 30 and everything else 0. The transcript is therefore fixed.
--text-layers and --text-heads widen the decoder (same transcript), e.g. so
that an alignment-head preset of a larger model fits for DTW timestamps;
--state, --audio-heads and --audio-layers widen the model as a whole, e.g.
to tiny.en's dimensions (384 wide, 6 heads, 4 layers each side) for timing.

--scripted makes a model that decodes like a real one, for timing and for
tests of timed words: every 30 s window gives the same valid sequence, a
timestamp, 80 words in segments of four with a timestamp pair between them,
rising through the window, and end of text. Each token of the script has an
embedding of its own, orthogonal to the others; the first decoder layer's
MLP maps it to its successor's (a linear map: its hidden units sit far up
GELU's straight part), every other output projection is zero, and the tied
output embedding then scores the successor highest. Where the successor is a
timestamp, a filler word scores half as much: whisper.cpp takes it instead
when timestamps are off, and the filler leads on as the timestamp would. The
next token depends on the current one only, not on its position, so text
carried from the window before does not move the script. The greedy decoder
never falls back, with timestamps or without. Needs --state of at least 163.

--type q5_1 stores the large weights as whisper.cpp's quantiser does (every
two-dimensional weight but the positional embeddings in q5_1 blocks, the
convolutions in f16, the rest in f32). --as-tiny is tiny.en's shape in q5_1
(the fixed transcript): a file the app's model import takes as its Tiny
model, to try transcription without a download.
"""
import argparse
import struct

import numpy as np

N_VOCAB = 51864          # English-only vocabulary size
N_AUDIO_CTX = 1500
N_TEXT_CTX = 448
N_MELS = 80
N_FFT_BINS = 201
N_STATE = 32
N_HEAD = 2
N_LAYER = 1
FTYPE_F16 = 1
FTYPE_Q5_1 = 9
QNT_VERSION = 2          # the quantisation version whisper.cpp's quantiser writes
GGML_F32, GGML_F16, GGML_Q5_1 = 0, 1, 7
Q5_1_BLOCK = 32
TOKEN_EOT = 50256        # English-only models: end of text comes right after the text tokens
N_TEXT_TOKENS = 50256
TOKEN_SOT = 50257
TOKEN_NOT = 50362        # no timestamps
TOKEN_BEG = 50363        # the first timestamp token, 0.00 s; one step is 20 ms

# The scripted window: 20 segments of 4 words, 1.5 s apart, the last ending
# at 30.00 s.
SCRIPT_WORDS = (
    "the river ran quiet under a pale morning sky while old boats rested on dark water and "
    "gulls circled above harbour walls where fishermen mended nets beside stacks of crates "
    "painted green blue yellow by children from village schools who came each spring to "
    "help their parents prepare for summer visitors arriving in slow trains cities far inland "
    "carrying maps baskets hats stories songs letters bread cheese apples lanterns umbrellas "
    "bicycles dogs kites drums violins seven candles mirrors ribbons wagons"
).split()
SEGMENT_WORDS = 4
SEGMENT_STEPS = 75       # 1.5 s
SEGMENT_END_STEPS = 70   # a segment's words end 1.4 s after it starts
WINDOW_STEPS = 1500      # 30.00 s
SCRIPT_WORD_BASE = 1000  # token ids of the scripted words
FILLER_BASE = 3000       # token ids of the fillers taken without timestamps
SCRIPT_LOGIT = 50.0      # the wanted token's logit; fillers get half


def vocab(texts):
    tokens = []
    for i in range(N_TEXT_TOKENS):
        if i == 220:
            tokens.append(b" ")
        elif i in texts:
            tokens.append(texts[i].encode("utf-8"))
        else:
            tokens.append(("w%d" % i).encode("ascii"))
    return tokens


def script():
    """The window's tokens after the start token, and for each the filler
    that stands in for it when timestamps are off (None for text)."""
    assert len(SCRIPT_WORDS) == len(set(SCRIPT_WORDS)) == 80
    tokens = [(TOKEN_BEG, None)]
    fillers = iter(range(FILLER_BASE, FILLER_BASE + 100))
    segments = len(SCRIPT_WORDS) // SEGMENT_WORDS
    for j in range(segments):
        for k in range(SEGMENT_WORDS):
            tokens.append((SCRIPT_WORD_BASE + j * SEGMENT_WORDS + k, None))
        if j + 1 < segments:
            tokens.append((TOKEN_BEG + j * SEGMENT_STEPS + SEGMENT_END_STEPS, next(fillers)))
            tokens.append((TOKEN_BEG + (j + 1) * SEGMENT_STEPS, next(fillers)))
        else:
            tokens.append((TOKEN_BEG + WINDOW_STEPS, next(fillers)))
    tokens.append((TOKEN_EOT, None))
    return tokens


def script_texts():
    texts = {SCRIPT_WORD_BASE + i: " " + w for i, w in enumerate(SCRIPT_WORDS)}
    for i in range(100):
        texts[FILLER_BASE + i] = " filler%d" % i
    return texts


def successors():
    """For each token that can be the last one seen, what should follow it:
    (token, its filler or None). The start token leads to the script; the
    no-timestamps token and a timestamp's filler lead on as the timestamp
    they stand for."""
    steps = script()
    after = {TOKEN_SOT: steps[0], TOKEN_NOT: steps[1]}
    for (token, filler), following in zip(steps, steps[1:]):
        after[token] = following
        if filler is not None:
            after[filler] = following
    return after


def orthonormal_rows(rng, count, s):
    """count orthonormal rows of width s, each with mean 0, so that layer
    normalisation keeps their sums as they are."""
    if count > s - 1:
        raise SystemExit("--scripted needs --state of at least %d" % (count + 1))
    m = rng.standard_normal((s, count))
    m -= m.mean(axis=0)
    q, _ = np.linalg.qr(m)
    return q.T.astype(np.float64)


def q5_1_blocks(data):
    """ggml's reference q5_1 encoding of rows whose length is a multiple of
    32: per block of 32 values, the scale and the minimum in f16, the fifth
    bits of the 32 codes, then their low nibbles (value j and j + 16 share a
    byte)."""
    x = np.ascontiguousarray(data, dtype=np.float32).reshape(-1, Q5_1_BLOCK)
    low = x.min(axis=1)
    high = x.max(axis=1)
    d = (high - low) / 31.0
    inverse = np.divide(1.0, d, out=np.zeros_like(d), where=d != 0)
    codes = ((x - low[:, None]) * inverse[:, None] + 0.5).astype(np.uint8)
    nibbles = (codes[:, :16] & 0x0F) | ((codes[:, 16:] & 0x0F) << 4)
    fifth = ((codes >> 4) & 1).astype(np.uint32)
    qh = (fifth << np.arange(32, dtype=np.uint32)).sum(axis=1, dtype=np.uint32)
    blocks = np.zeros((x.shape[0], 24), dtype=np.uint8)
    blocks[:, 0:2] = d.astype(np.float16).view(np.uint8).reshape(-1, 2)
    blocks[:, 2:4] = low.astype(np.float16).view(np.uint8).reshape(-1, 2)
    blocks[:, 4:8] = qh.astype("<u4").view(np.uint8).reshape(-1, 4)
    blocks[:, 8:24] = nibbles
    return blocks.tobytes()


# How the big weights are stored: "f16" or "q5_1" (set by --type).
WEIGHTS = "f16"


def tensor(out, name, data, f16):
    """f16 marks a tensor the converter writes in half precision; with q5_1
    weights the two-dimensional ones among them go into q5_1 blocks."""
    data = np.asarray(data)
    quantised = f16 and WEIGHTS == "q5_1" and data.ndim == 2 and data.shape[-1] % Q5_1_BLOCK == 0
    encoded = name.encode("ascii")
    kind = GGML_Q5_1 if quantised else GGML_F16 if f16 else GGML_F32
    out.write(struct.pack("<iii", data.ndim, len(encoded), kind))
    for dim in reversed(data.shape):
        out.write(struct.pack("<i", dim))
    out.write(encoded)
    if quantised:
        out.write(q5_1_blocks(data))
    else:
        out.write(np.ascontiguousarray(data, dtype=np.float16 if f16 else np.float32).tobytes())


def block(out, rng, prefix, cross, s, silent=False, mlp=None):
    """One transformer block; with silent, its output projections are zero,
    so it adds nothing to the residual stream (and costs as much to run).
    mlp, when given, is the MLP's (weight, bias, weight, bias) instead."""

    def w(*shape):
        return rng.standard_normal(shape).astype(np.float32) * 0.05

    def out_w(*shape):
        weights = w(*shape)
        return np.zeros(shape, dtype=np.float32) if silent else weights

    def attention(name):
        tensor(out, f"{prefix}.{name}_ln.weight", np.ones(s), False)
        tensor(out, f"{prefix}.{name}_ln.bias", np.zeros(s), False)
        tensor(out, f"{prefix}.{name}.query.weight", w(s, s), True)
        tensor(out, f"{prefix}.{name}.query.bias", np.zeros(s), False)
        tensor(out, f"{prefix}.{name}.key.weight", w(s, s), True)
        tensor(out, f"{prefix}.{name}.value.weight", w(s, s), True)
        tensor(out, f"{prefix}.{name}.value.bias", np.zeros(s), False)
        tensor(out, f"{prefix}.{name}.out.weight", out_w(s, s), True)
        tensor(out, f"{prefix}.{name}.out.bias", np.zeros(s), False)

    up, up_bias, down, down_bias = w(4 * s, s), np.zeros(4 * s), out_w(s, 4 * s), np.zeros(s)
    if mlp is not None:
        up, up_bias, down, down_bias = mlp
    tensor(out, f"{prefix}.mlp_ln.weight", np.ones(s), False)
    tensor(out, f"{prefix}.mlp_ln.bias", np.zeros(s), False)
    tensor(out, f"{prefix}.mlp.0.weight", up, True)
    tensor(out, f"{prefix}.mlp.0.bias", up_bias, False)
    tensor(out, f"{prefix}.mlp.2.weight", down, True)
    tensor(out, f"{prefix}.mlp.2.bias", down_bias, False)
    attention("attn")
    if cross:
        attention("cross_attn")


def scripted_decoder(rng, s):
    """The scripted model's token embedding, final norm weight and the first
    decoder layer's MLP."""
    after = successors()
    tokens = sorted(set(after) | {t for t, _ in after.values()} | {f for _, f in after.values() if f is not None})
    rows = orthonormal_rows(rng, len(tokens), s)
    row = {t: rows[i] for i, t in enumerate(tokens)}
    embedding = np.zeros((N_VOCAB, s), dtype=np.float32)
    for t, r in row.items():
        embedding[t] = r
    # The MLP's input is the normalised embedding, sqrt(s) times the row.
    # Its first s hidden units take it shifted by `lift`, where GELU is the
    # identity, and the down projection turns a row into its successor's
    # (3 times) plus its filler's (1.5 times); the rows' zero mean cancels
    # the shift.
    strength, filler_strength, lift = 3.0, 1.5, 20.0
    successor = np.zeros((s, s))
    for t, (next_token, filler) in after.items():
        target = strength * row[next_token]
        if filler is not None:
            target = target + filler_strength * row[filler]
        successor += np.outer(target, row[t]) / np.sqrt(s)
    up = np.zeros((4 * s, s), dtype=np.float32)
    up[:s] = np.eye(s)
    up_bias = np.zeros(4 * s)
    up_bias[:s] = lift
    down = np.zeros((s, 4 * s), dtype=np.float32)
    down[:, :s] = successor
    down_bias = -successor @ np.full(s, lift)
    # The residual stream then holds the row plus its successor's; after the
    # final norm it has length sqrt(s). Scale so the successor's logit is
    # SCRIPT_LOGIT.
    length = np.sqrt(1.0 + strength ** 2 + filler_strength ** 2)
    gain = SCRIPT_LOGIT * length / (np.sqrt(s) * strength)
    return embedding, np.full(s, gain, dtype=np.float32), (up, up_bias, down, down_bias)


def write_model(path, wanted_id, wanted_text, seed, text_layers=N_LAYER, text_heads=N_HEAD,
                state=N_STATE, audio_heads=N_HEAD, audio_layers=N_LAYER, scripted=False):
    rng = np.random.default_rng(seed)
    s = state
    with open(path, "wb") as out:
        out.write(struct.pack("<I", 0x67676D6C))
        ftype = QNT_VERSION * 1000 + FTYPE_Q5_1 if WEIGHTS == "q5_1" else FTYPE_F16
        out.write(struct.pack("<11i", N_VOCAB, N_AUDIO_CTX, s, audio_heads, audio_layers,
                              N_TEXT_CTX, s, text_heads, text_layers, N_MELS, ftype))
        out.write(struct.pack("<ii", N_MELS, N_FFT_BINS))
        filters = np.zeros((N_MELS, N_FFT_BINS), dtype=np.float32)
        for m in range(N_MELS):
            filters[m, 2 * m + 1] = 1.0
        out.write(filters.tobytes())
        tokens = vocab(script_texts() if scripted else {wanted_id: wanted_text})
        out.write(struct.pack("<i", len(tokens)))
        for t in tokens:
            out.write(struct.pack("<I", len(t)))
            out.write(t)

        tensor(out, "encoder.positional_embedding", rng.standard_normal((N_AUDIO_CTX, s)) * 0.05, False)
        tensor(out, "encoder.conv1.weight", rng.standard_normal((s, N_MELS, 3)) * 0.05, True)
        tensor(out, "encoder.conv1.bias", np.zeros((s, 1)), False)
        tensor(out, "encoder.conv2.weight", rng.standard_normal((s, s, 3)) * 0.05, True)
        tensor(out, "encoder.conv2.bias", np.zeros((s, 1)), False)
        tensor(out, "encoder.ln_post.weight", np.ones(s), False)
        tensor(out, "encoder.ln_post.bias", np.zeros(s), False)
        for i in range(audio_layers):
            block(out, rng, f"encoder.blocks.{i}", cross=False, s=s)

        successor_mlp = None
        if scripted:
            embedding, ln_weight, successor_mlp = scripted_decoder(rng, s)
            positions = np.zeros((N_TEXT_CTX, s))
            ln_bias = np.zeros(s)
        else:
            positions = rng.standard_normal((N_TEXT_CTX, s)) * 0.05
            embedding = rng.standard_normal((N_VOCAB, s)).astype(np.float32) * 0.05
            embedding[:, 0] = 0.0
            embedding[TOKEN_EOT, 0] = 40.0
            embedding[wanted_id, 0] = 30.0
            ln_weight = np.zeros(s)
            ln_bias = np.zeros(s)
            ln_bias[0] = 1.0
        tensor(out, "decoder.positional_embedding", positions, False)
        tensor(out, "decoder.token_embedding.weight", embedding, True)
        tensor(out, "decoder.ln.weight", ln_weight, False)
        tensor(out, "decoder.ln.bias", ln_bias, False)
        for i in range(text_layers):
            block(out, rng, f"decoder.blocks.{i}", cross=True, s=s, silent=scripted,
                  mlp=successor_mlp if i == 0 else None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--token-id", type=int, default=15339)
    parser.add_argument("--token-text", default=" Hello")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--text-layers", type=int, default=N_LAYER)
    parser.add_argument("--text-heads", type=int, default=N_HEAD)
    parser.add_argument("--state", type=int, default=N_STATE)
    parser.add_argument("--audio-heads", type=int, default=N_HEAD)
    parser.add_argument("--audio-layers", type=int, default=N_LAYER)
    parser.add_argument("--scripted", action="store_true")
    parser.add_argument("--type", choices=("f16", "q5_1"), default="f16")
    parser.add_argument("--as-tiny", action="store_true",
                        help="tiny.en's shape (384 wide, 6 heads, 4 layers each side) in q5_1")
    args = parser.parse_args()
    global WEIGHTS
    WEIGHTS = args.type
    if args.as_tiny:
        WEIGHTS = "q5_1"
        args.state, args.audio_heads, args.text_heads, args.audio_layers, args.text_layers = 384, 6, 6, 4, 4
    if args.scripted and args.text_layers == 2:
        # whisper.cpp takes a two-layer decoder for a distilled model and turns timestamps off.
        raise SystemExit("--scripted needs a decoder of other than 2 layers")
    write_model(args.out, args.token_id, args.token_text, args.seed, args.text_layers, args.text_heads,
                args.state, args.audio_heads, args.audio_layers, args.scripted)


if __name__ == "__main__":
    main()
