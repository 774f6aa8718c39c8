#!/usr/bin/python3
"""Writes a tiny CTC acoustic model in ONNX for tests, in float and int8 forms.

input_values [batch, samples] -> 1-D conv (kernel 400, stride 320) -> ReLU ->
transpose -> projection to a small vocabulary (0 = blank) -> logits
[batch, frames, vocab]. The int8 form quantises the projection with
DynamicQuantizeLinear + MatMulInteger, as a quantised wav2vec2 export does.

--labels, --input-name, --output-name and --second-output make variants for
testing a model contract (label count, tensor names, outputs).
"""
import argparse

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

KERNEL = 400
STRIDE = 320
CHANNELS = 16
VOCAB = ["<pad>", "|", "a", "b", "c", "d", "e", "h", "l", "o", "r", "w"]
OPSET = 13


def conv_front(rng, nodes, inits):
    inits.append(numpy_helper.from_array(np.array([1], dtype=np.int64), "axis1"))
    inits.append(numpy_helper.from_array(
        (rng.standard_normal((CHANNELS, 1, KERNEL)) * 0.05).astype(np.float32), "conv_w"))
    inits.append(numpy_helper.from_array(np.zeros(CHANNELS, dtype=np.float32), "conv_b"))
    nodes += [
        helper.make_node("Unsqueeze", ["input_values", "axis1"], ["x3"]),
        helper.make_node("Conv", ["x3", "conv_w", "conv_b"], ["conv"],
                         kernel_shape=[KERNEL], strides=[STRIDE]),
        helper.make_node("Relu", ["conv"], ["relu"]),
        helper.make_node("Transpose", ["relu"], ["hidden"], perm=[0, 2, 1]),
    ]


def build(int8, seed, labels=len(VOCAB), input_name="input_values", output_name="logits", second_output=None):
    rng = np.random.default_rng(seed)
    nodes, inits = [], []
    conv_front(rng, nodes, inits)
    proj = (rng.standard_normal((CHANNELS, labels)) * 0.5).astype(np.float32)
    bias = np.zeros(labels, dtype=np.float32)
    bias[0] = 0.5
    inits.append(numpy_helper.from_array(bias, "proj_b"))
    if not int8:
        inits.append(numpy_helper.from_array(proj, "proj_w"))
        nodes += [
            helper.make_node("MatMul", ["hidden", "proj_w"], ["mm"]),
            helper.make_node("Add", ["mm", "proj_b"], [output_name]),
        ]
    else:
        w_scale = np.float32(np.abs(proj).max() / 127.0)
        w_q = np.clip(np.round(proj / w_scale), -127, 127).astype(np.int8)
        inits += [
            numpy_helper.from_array(w_q, "proj_w_q"),
            numpy_helper.from_array(np.array(0, dtype=np.int8), "proj_w_zp"),
            numpy_helper.from_array(np.array(w_scale, dtype=np.float32), "proj_w_scale"),
        ]
        nodes += [
            helper.make_node("DynamicQuantizeLinear", ["hidden"], ["h_q", "h_scale", "h_zp"]),
            helper.make_node("MatMulInteger", ["h_q", "proj_w_q", "h_zp", "proj_w_zp"], ["mm_i32"]),
            helper.make_node("Cast", ["mm_i32"], ["mm_f"], to=TensorProto.FLOAT),
            helper.make_node("Mul", ["h_scale", "proj_w_scale"], ["scale"]),
            helper.make_node("Mul", ["mm_f", "scale"], ["mm"]),
            helper.make_node("Add", ["mm", "proj_b"], [output_name]),
        ]
    outputs = [helper.make_tensor_value_info(output_name, TensorProto.FLOAT, ["batch", "frames", labels])]
    if second_output:
        nodes.append(helper.make_node("Identity", [output_name], [second_output]))
        outputs.append(helper.make_tensor_value_info(second_output, TensorProto.FLOAT, ["batch", "frames", labels]))
    if input_name != "input_values":
        nodes[0].input[0] = input_name
    graph = helper.make_graph(
        nodes, "tiny_ctc",
        [helper.make_tensor_value_info(input_name, TensorProto.FLOAT, ["batch", "samples"])],
        outputs,
        inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="varnolet-tests")
    model.ir_version = 7
    onnx.checker.check_model(model)
    return model


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True, help="float model path")
    parser.add_argument("--out-int8", required=True, help="int8 model path")
    parser.add_argument("--vocab-out", help="optional vocab.json path")
    parser.add_argument("--seed", type=int, default=11)
    parser.add_argument("--labels", type=int, default=len(VOCAB), help="output width")
    parser.add_argument("--input-name", default="input_values")
    parser.add_argument("--output-name", default="logits")
    parser.add_argument("--second-output", help="name of a copy of the output")
    args = parser.parse_args()
    variant = dict(labels=args.labels, input_name=args.input_name, output_name=args.output_name,
                   second_output=args.second_output)
    onnx.save(build(False, args.seed, **variant), args.out)
    onnx.save(build(True, args.seed, **variant), args.out_int8)
    if args.vocab_out:
        import json
        with open(args.vocab_out, "w", encoding="utf-8") as f:
            json.dump({tok: i for i, tok in enumerate(VOCAB)}, f)


if __name__ == "__main__":
    main()
