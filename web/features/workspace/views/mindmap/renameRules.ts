import type { NodeLocation, UpdateUserMapArgs } from '../../../../data/resources/resourceThunks';
import { MapType } from './layout';

/**
 * The name a label stands for: a branch's label loses everything up to and
 * including its first "." (the numbering the layout puts in front), then is
 * trimmed; any other label is only trimmed.
 */
export function nodeNameFromLabel(nodeId: string, label: string): string {
  if (isBranchId(nodeId)) {
    const dot = label.indexOf('.');
    return (dot < 0 ? label : label.slice(dot + 1)).trim();
  }
  return label.trim();
}

function isBranchId(nodeId: string): boolean {
  return /^branch-\d+$/.test(nodeId);
}

/** Where a node of the map stands in the hierarchy, read from its id; null for a reference. */
export function nodeLocationOf(nodeId: string): NodeLocation | null {
  const branch = /^branch-(\d+)$/.exec(nodeId);
  if (branch) return { type: 'branch', branchIndex: Number(branch[1]), field: 'name' };
  const sub = /^branch-(\d+)-sub-(\d+)$/.exec(nodeId);
  if (sub)
    return {
      type: 'subbranch',
      branchIndex: Number(sub[1]),
      subbranchIndex: Number(sub[2]),
      field: 'name',
    };
  return null;
}

/**
 * What saving an edited label sends, or null when nothing is to be sent: a
 * reference, or a name that did not change.
 */
export function labelSave(
  nodeId: string,
  oldLabel: string,
  typed: string,
  spaceId: string,
  analysisId: string,
): UpdateUserMapArgs | null {
  const nodeLocation = nodeLocationOf(nodeId);
  if (!nodeLocation) return null;
  const value = nodeNameFromLabel(nodeId, typed);
  if (value === nodeNameFromLabel(nodeId, oldLabel)) return null;
  return { spaceId, analysisId, nodeLocation, value, mapType: MapType.BreakDown };
}
