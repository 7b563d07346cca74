import type { Node } from '@xyflow/react';
import { hasMapPlace, type Thread } from '../../../../data/threads/threadRecords';

/** The map's four thread operations, handed to every pin. */
export interface PinOperations {
  onDelete: (threadId: string) => void;
  onAddComment: (threadId: string, text: string, createdBy: string) => Promise<void>;
  onEditComment: (commentId: string, text: string) => Promise<void>;
  onDeleteComment: (commentId: string) => Promise<void>;
}

export interface PinData extends PinOperations, Record<string, unknown> {
  thread: Thread;
}

export type PinNode = Node<PinData, 'thread'>;

export const pinType = 'thread';

export function isPin(node: Node): node is PinNode {
  return node.type === pinType;
}

/**
 * The node list with the pins of the threads that have a place on the map,
 * after every other node in its order. A pin already on the canvas keeps the
 * place it was dragged to; a new one stands at its thread's coordinates.
 */
export function mergePins(nodes: Node[], threads: Thread[], operations: PinOperations): Node[] {
  const noted = new Map<string, { x: number; y: number }>();
  const selected = new Set<string>();
  for (const node of nodes) {
    if (!isPin(node)) continue;
    noted.set(node.id, node.position);
    if (node.selected) selected.add(node.id);
  }
  const seen = new Set<string>();
  const pins: PinNode[] = [];
  for (const thread of threads) {
    if (!hasMapPlace(thread) || seen.has(thread.id)) continue;
    seen.add(thread.id);
    pins.push({
      id: thread.id,
      type: pinType,
      position: noted.get(thread.id) ?? {
        x: Number(thread.positionX) || 0,
        y: Number(thread.positionY) || 0,
      },
      selected: selected.has(thread.id),
      data: { thread, ...operations },
    });
  }
  return [...nodes.filter((node) => !isPin(node)), ...pins];
}

export function withoutPins(nodes: Node[]): Node[] {
  return nodes.some(isPin) ? nodes.filter((node) => !isPin(node)) : nodes;
}

/**
 * The pins laid over a node list: none on a public page; the list as it is
 * while a node is dragged or when no threads are loaded; else the threads'
 * pins, each one already on the canvas where it stands now.
 */
export function placePins(
  nodes: Node[],
  threads: Thread[],
  isPublic: boolean,
  dragging: boolean,
  operations: PinOperations,
): Node[] {
  if (isPublic) return withoutPins(nodes);
  if (!threads.length || dragging) return nodes;
  return mergePins(nodes, threads, operations);
}
