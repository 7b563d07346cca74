import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { whenStill } from './animations';
import type { Driver } from './driver';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

export interface AxeViolation {
  rule: string;
  impact: string | null;
  /** The element's CSS path as axe gives it. */
  target: string;
  summary: string;
}

/**
 * A violation that the product's own design dictates, allowed for one rule
 * on the elements a selector names: the test says why beside each.
 */
export interface AxeAllowance {
  rule: string;
  selector: string;
}

/**
 * The serious and critical WCAG 2.1 A/AA violations on the page as it is
 * now, one entry per element, less the allowed ones; with `alsoRules`, every
 * violation of those further rules too, whatever its impact (such as
 * "heading-order", a moderate best practice).
 */
export async function accessibilityViolations(
  driver: Driver,
  allowed: AxeAllowance[] = [],
  alsoRules: string[] = [],
): Promise<AxeViolation[]> {
  if (!(await driver.evaluate(() => 'axe' in window))) await driver.addScript(axeSource);
  // Colours are judged as they stand, not half-way through a fade: the scan
  // waits for the toasts, dialogs and backdrops to settle, and runs again
  // when one started moving while it ran.
  return whenStill(driver, () => scan(driver, allowed, alsoRules));
}

function scan(driver: Driver, allowed: AxeAllowance[], alsoRules: string[]): Promise<AxeViolation[]> {
  return driver.evaluate(async ({ allowed, alsoRules }) => {
    type Result = {
      violations: Array<{
        id: string;
        impact: string | null;
        nodes: Array<{ target: string[]; failureSummary?: string }>;
      }>;
    };
    const axe = (window as unknown as { axe: { run: (context: Document, options: unknown) => Promise<Result> } }).axe;
    const result = await axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
      resultTypes: ['violations'],
    });
    const further =
      alsoRules.length > 0
        ? (await axe.run(document, { runOnly: { type: 'rule', values: alsoRules }, resultTypes: ['violations'] }))
            .violations
        : [];
    const isAllowed = (rule: string, target: string) => {
      const element = document.querySelector(target);
      return allowed.some((allowance) => allowance.rule === rule && element?.matches(allowance.selector) === true);
    };
    return result.violations
      .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
      .concat(further)
      .flatMap((violation) =>
        violation.nodes
          .filter((node) => !isAllowed(violation.id, node.target.join(' ')))
          .map((node) => ({
            rule: violation.id,
            impact: violation.impact,
            target: node.target.join(' '),
            summary: node.failureSummary ?? '',
          })),
      );
  }, { allowed, alsoRules });
}
