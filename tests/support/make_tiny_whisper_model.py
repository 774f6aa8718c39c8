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
TOKEN_EOT = 50256        # English-only models: end of text comes right after the text tokens
N_TEXT_TOKENS = 50256


def vocab(wanted_id, wanted_text):
    tokens = []
    for i in range(N_TEXT_TOKENS):
        if i == 220:
            tokens.append(b" ")
        elif i == wanted_id:
            tokens.append(wanted_text.encode("utf-8"))
        else:
            tokens.append(("w%d" % i).encode("ascii"))
    return tokens


def tensor(out, name, data, f16):
    data = np.ascontiguousarray(data, dtype=np.float16 if f16 else np.float32)
    encoded = name.encode("ascii")
    out.write(struct.pack("<iii", data.ndim, len(encoded), 1 if f16 else 0))
    for dim in reversed(data.shape):
        out.write(struct.pack("<i", dim))
    out.write(encoded)
    out.write(data.tobytes())


def block(out, rng, prefix, cross, s):

    def w(*shape):
        return rng.standard_normal(shape).astype(np.float32) * 0.05

    def attention(name):
        tensor(out, f"{prefix}.{name}_ln.weight", np.ones(s), False)
        tensor(out, f"{prefix}.{name}_ln.bias", np.zeros(s), False)
        tensor(out, f"{prefix}.{name}.query.weight", w(s, s), True)
        tensor(out, f"{prefix}.{name}.query.bias", np.zeros(s), False)
        tensor(out, f"{prefix}.{name}.key.weight", w(s, s), True)
        tensor(out, f"{prefix}.{name}.value.weight", w(s, s), True)
        tensor(out, f"{prefix}.{name}.value.bias", np.zeros(s), False)
        tensor(out, f"{prefix}.{name}.out.weight", w(s, s), True)
        tensor(out, f"{prefix}.{name}.out.bias", np.zeros(s), False)

    tensor(out, f"{prefix}.mlp_ln.weight", np.ones(s), False)
    tensor(out, f"{prefix}.mlp_ln.bias", np.zeros(s), False)
    tensor(out, f"{prefix}.mlp.0.weight", w(4 * s, s), True)
    tensor(out, f"{prefix}.mlp.0.bias", np.zeros(4 * s), False)
    tensor(out, f"{prefix}.mlp.2.weight", w(s, 4 * s), True)
    tensor(out, f"{prefix}.mlp.2.bias", np.zeros(s), False)
    attention("attn")
    if cross:
        attention("cross_attn")


def write_model(path, wanted_id, wanted_text, seed, text_layers=N_LAYER, text_heads=N_HEAD,
                state=N_STATE, audio_heads=N_HEAD, audio_layers=N_LAYER):
    rng = np.random.default_rng(seed)
    s = state
    with open(path, "wb") as out:
        out.write(struct.pack("<I", 0x67676D6C))
        out.write(struct.pack("<11i", N_VOCAB, N_AUDIO_CTX, s, audio_heads, audio_layers,
                              N_TEXT_CTX, s, text_heads, text_layers, N_MELS, FTYPE_F16))
        out.write(struct.pack("<ii", N_MELS, N_FFT_BINS))
        filters = np.zeros((N_MELS, N_FFT_BINS), dtype=np.float32)
        for m in range(N_MELS):
            filters[m, 2 * m + 1] = 1.0
        out.write(filters.tobytes())
        tokens = vocab(wanted_id, wanted_text)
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

        tensor(out, "decoder.positional_embedding", rng.standard_normal((N_TEXT_CTX, s)) * 0.05, False)
        embedding = rng.standard_normal((N_VOCAB, s)).astype(np.float32) * 0.05
        embedding[:, 0] = 0.0
        embedding[TOKEN_EOT, 0] = 40.0
        embedding[wanted_id, 0] = 30.0
        tensor(out, "decoder.token_embedding.weight", embedding, True)
        ln_bias = np.zeros(s)
        ln_bias[0] = 1.0
        tensor(out, "decoder.ln.weight", np.zeros(s), False)
        tensor(out, "decoder.ln.bias", ln_bias, False)
        for i in range(text_layers):
            block(out, rng, f"decoder.blocks.{i}", cross=True, s=s)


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
    args = parser.parse_args()
    write_model(args.out, args.token_id, args.token_text, args.seed, args.text_layers, args.text_heads,
                args.state, args.audio_heads, args.audio_layers)


if __name__ == "__main__":
    main()
